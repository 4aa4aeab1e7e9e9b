// The numbers of the system variables: the negative indices a script reads by type. The store
// checks an index against its type's ranges; the host (or the thread table) answers it.
#pragma once
#include <cstdint>

#include "script/thread_table.h"

// INT
inline constexpr int32_t kSysResult = -1;
inline constexpr int32_t kSysSelete = -2;
inline constexpr int32_t kSysRandom = -10001;
inline constexpr int32_t kSysGameTime = -10002;
inline constexpr int32_t kSysThreadCount = -11003;
inline constexpr int32_t kSysDocFieldLast = -12001;  // the document's fields, -12003 to -12001
inline constexpr int32_t kSysDocFieldFirst = -12003;
inline constexpr int32_t kSysHeldButtons = -12004;
inline constexpr int32_t kSysMouseX = -12005;
inline constexpr int32_t kSysMouseY = -12006;
inline constexpr int32_t kSysDocFrameNo = -47003;
// FLAG
inline constexpr int32_t kSysThreadUsedBase = -11260;  // + thread slot
inline constexpr int32_t kSysMenuEnded = -12007;
inline constexpr int32_t kSysImgDispBase = -45768;  // + flag, kImgDispFlags of them
inline constexpr int32_t kImgDispFlags = 32768;
inline constexpr int32_t kSysSePlayingBase = -46256;  // + sound-effect channel
inline constexpr int32_t kSysVoicePlaying = -47001;
inline constexpr int32_t kSysBgmPlaying = -47002;
// STR
inline constexpr int32_t kSysScriptName = -11300;
inline constexpr int32_t kSysSeNameBase = -47260;  // + sound-effect channel
inline constexpr int32_t kSysVoiceName = -47300;
inline constexpr int32_t kSysBgmName = -47301;

inline constexpr int32_t kSeChannels = 256;
