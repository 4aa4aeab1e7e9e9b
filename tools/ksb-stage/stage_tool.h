// What the verb families of ksb-stage share: the driver's state, number parsing and the line
// error. Each family lives in a file of this folder and adds itself with AddFamily.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

class gCore;
class gGraphic;
class TSystem;
class Thread;
class TArgbImageBase;
class TMouseInput;
class TPresentDoc;

namespace stage_tool {

inline constexpr uint32_t kFrameMs = 16;

using Words = std::vector<std::string>;

// A line that cannot be carried out: "line N: reason", exit 1.
struct LineError {
    std::string reason;
};

inline long long Number(const std::string& text, long long low, long long high, int base = 0) {
    char* end = nullptr;
    const long long v = text.empty() ? 0 : std::strtoll(text.c_str(), &end, base);
    if (text.empty() || *end != '\0' || v < low || v > high)
        throw LineError{"bad number \"" + text + "\""};
    return v;
}
inline int32_t Int(const std::string& text) { return int32_t(Number(text, INT32_MIN, INT32_MAX)); }
inline uint32_t Colour(const std::string& text) {
    return 0xFF000000u | uint32_t(Number(text, 0, 0xFFFFFF, 16));
}
inline void Need(const Words& w, size_t n) {
    if (w.size() != n)
        throw LineError{w[0] + " takes " + std::to_string(n - 1) + " arguments"};
}
inline int32_t Index(const std::string& text, int32_t count) { return int32_t(Number(text, 0, count - 1)); }

// The driver as the families see it.
class Context {
public:
    virtual ~Context() = default;
    virtual TSystem& System() = 0;
    virtual gCore& Core() = 0;
    virtual gGraphic& Stage() = 0;
    virtual TPresentDoc& Doc() = 0;
    // The driver's script thread, which the tasks hold and free.
    virtual Thread& ScriptThread() = 0;
    virtual TMouseInput& Input() = 0;
    // The game clock, moved 16 ms a frame.
    virtual uint32_t& Clock() = 0;
    virtual uint32_t FrameNo() const = 0;
    // One frame: tasks, animation, drawing into the back picture.
    virtual void RunFrame() = 0;
    virtual TArgbImageBase& Back() = 0;
    // Where FILE and NAME.png go.
    virtual const std::string& OutDir() const = 0;
};

struct Family {
    // Families run, and print their state lines, in the order of their names.
    const char* name;
    // True when the verb was this family's (and carried out).
    bool (*verb)(Context& context, const Words& words);
    // Lines of its own after the stage's "state" lines; may be null.
    void (*state)(Context& context);
    // Around each frame's task steps (input for the frame in, edges out); may be null.
    void (*beforeFrame)(Context& context) = nullptr;
    void (*afterFrame)(Context& context) = nullptr;
};

// Called from a static initialiser in each family's file.
bool AddFamily(const Family& family);
// In name order.
const std::vector<Family>& Families();

}  // namespace stage_tool
