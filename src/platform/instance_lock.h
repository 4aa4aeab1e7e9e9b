// The single-instance guard: an exclusive lock on a file named from the program's title,
// held until released or until the process ends, so a crashed instance never blocks the next.
#pragma once
#include <string>

namespace plat {

// A held lock; -1 when none.
using InstanceLockHandle = int;
constexpr InstanceLockHandle kNoInstanceLock = -1;

// Takes the lock named by name and writes the holder's process id into its file.
// kNoInstanceLock when another process holds it or when the lock file cannot be made (either
// said in one line on stderr). The file lives in $KSB_LOCK_DIR, else $XDG_RUNTIME_DIR where that
// is this user's own folder, else /tmp.
InstanceLockHandle AcquireInstanceLock(const std::u16string& name);
// Asks the process that holds the lock to bring its windows forward; false when none could be
// asked.
bool AskInstanceHolderForward(const std::u16string& name);
void ReleaseInstanceLock(InstanceLockHandle handle);
// The lock file's path for a name (for messages and tests).
std::string InstanceLockPath(const std::u16string& name);

}  // namespace plat
