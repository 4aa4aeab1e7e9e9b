// gMemory: every script variable (INT, BOOL and STR in three areas), the names that game code
// and commands use for them, the system variables that read engine state through the host,
// and the variable map "Q8MM" that declares sizes, names and initial values.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class ScriptHost;
class TSerializer;

// Variable types as compiled code and saved values give them.
inline constexpr int32_t kVarInt = 0;
inline constexpr int32_t kVarBool = 1;
inline constexpr int32_t kVarStr = 2;
inline constexpr int32_t kVarTypeCount = 3;
// Areas 0 (saved with each game), 1 (saved in the common file) and 2 (never saved); area 3 is
// the store's own copy of area 0's initial values and is never named from outside.
inline constexpr int32_t kVarAreaCount = 3;
inline constexpr int32_t kVarResetArea = 3;
// The index of a name that was not found.
inline constexpr int32_t kVarNotFound = -99999;

// Caps on what a map or a saved record may declare: entries per area and type. Real games
// declare a few thousand of each; these keep a damaged file from asking for gigabytes.
inline constexpr int32_t kMaxIntVariables = 1 << 18;
inline constexpr int32_t kMaxBoolVariables = 1 << 20;
inline constexpr int32_t kMaxStrVariables = 1 << 16;
// Name records per area and type.
inline constexpr int32_t kMaxVariableNames = 1 << 20;
// A map file is read whole; larger ones are refused.
inline constexpr uint32_t kMaxVariableMapBytes = 64u << 20;  // as every script data file

// The result of resolving a name; area -1 and index -99999 when not found.
struct TScriptVarRef {
    int32_t area = -1;
    int32_t index = kVarNotFound;

    // The reference n elements further; the index wraps in 32 bits as the machine's does.
    TScriptVarRef Element(int32_t n) const {
        return {area, static_cast<int32_t>(static_cast<uint32_t>(index) + static_cast<uint32_t>(n))};
    }
    bool Found() const { return area >= 0; }
};

// One name record of the map. `second` and `flag` are kept as read and used by no lookup.
struct TVarName {
    std::u16string name;
    int32_t area = 0;
    int32_t type = 0;
    int32_t index = 0;
    int32_t second = 0;
    uint8_t flag = 0;
};

class gMemory {
public:
    explicit gMemory(ScriptHost& host);
    gMemory(const gMemory&) = delete;
    gMemory& operator=(const gMemory&) = delete;

    // By name (not found: 0, false, ""), by reference, by (area, index). By (area, index):
    // index -99999, an area outside 0..2 or an index at or past the area's size throws
    // TError 0x1012; a negative index is a system variable.
    virtual int32_t GetInt(std::u16string_view name, int32_t element = 0);
    virtual int32_t GetInt(const TScriptVarRef& ref);
    virtual int32_t GetInt(int32_t area, int32_t index);
    virtual bool GetBool(std::u16string_view name, int32_t element = 0);
    virtual bool GetBool(const TScriptVarRef& ref);
    virtual bool GetBool(int32_t area, int32_t index);
    virtual std::u16string GetString(std::u16string_view name, int32_t element = 0);
    virtual std::u16string GetString(const TScriptVarRef& ref);
    virtual std::u16string GetString(int32_t area, int32_t index);

    // A name that is not found stores nothing.
    virtual void SetInt(std::u16string_view name, int32_t value);
    virtual void SetInt(std::u16string_view name, int32_t element, int32_t value);
    virtual void SetInt(const TScriptVarRef& ref, int32_t value);
    virtual void SetInt(int32_t area, int32_t index, int32_t value);
    virtual void SetBool(std::u16string_view name, bool value);
    virtual void SetBool(std::u16string_view name, int32_t element, bool value);
    virtual void SetBool(const TScriptVarRef& ref, bool value);
    virtual void SetBool(int32_t area, int32_t index, bool value);
    virtual void SetString(std::u16string_view name, const std::u16string& value);
    // Told of every write by name (an integer's value, or the string when text is set), found
    // or not: the script writes by reference, so these are the writes of the game's own code.
    using WriteObserver = std::function<void(std::u16string_view name, int32_t element, int32_t value,
                                             const std::u16string* text)>;
    void SetWriteObserver(WriteObserver observer) { observer_ = std::move(observer); }
    virtual void SetString(std::u16string_view name, int32_t element, const std::u16string& value);
    virtual void SetString(const TScriptVarRef& ref, const std::u16string& value);
    virtual void SetString(int32_t area, int32_t index, const std::u16string& value);

    // System variables: only the indices of the store's tables reach the host; any other
    // throws TError 0x1005, as does every write but INT -1 and -2.
    virtual int32_t GetSystemInt(const TScriptVarRef& ref);
    virtual int32_t GetSystemInt(int32_t area, int32_t index);
    virtual bool GetSystemBool(const TScriptVarRef& ref);
    virtual bool GetSystemBool(int32_t area, int32_t index);
    virtual std::u16string GetSystemString(const TScriptVarRef& ref);
    virtual std::u16string GetSystemString(int32_t area, int32_t index);
    virtual void SetSystemInt(const TScriptVarRef& ref, int32_t value);
    virtual void SetSystemInt(int32_t area, int32_t index, int32_t value);
    virtual void SetSystemBool(const TScriptVarRef& ref, bool value);
    virtual void SetSystemBool(int32_t area, int32_t index, bool value);
    virtual void SetSystemString(const TScriptVarRef& ref, const std::u16string& value);
    virtual void SetSystemString(int32_t area, int32_t index, const std::u16string& value);

    // Name lookups; the first declaration of a name in a list wins. FindName searches area 0's
    // INT, BOOL and STR lists, then area 1's, then area 2's; FindNameOfType areas 0, 1, 2.
    virtual const TVarName* FindName(std::u16string_view name) const;
    virtual const TVarName* FindNameOfType(int32_t type, std::u16string_view name) const;
    virtual const TVarName* FindEntry(int32_t type, int32_t area, std::u16string_view name) const;
    // -99999 when absent.
    virtual int32_t IndexOfInt(int32_t area, std::u16string_view name) const;
    virtual int32_t IndexOfBool(int32_t area, std::u16string_view name) const;
    virtual int32_t IndexOfStr(int32_t area, std::u16string_view name) const;
    // Areas 0, 1, 2 in that order, the first hit wins; else {-1, -99999}.
    virtual TScriptVarRef ResolveNameInt(std::u16string_view name) const;
    virtual TScriptVarRef ResolveNameBool(std::u16string_view name) const;
    virtual TScriptVarRef ResolveNameStr(std::u16string_view name) const;

    // Opens the map through the engine's file system and reads it whole. False for a missing,
    // oversized or malformed map, which leaves the store as it was.
    virtual bool LoadMap(const std::u16string& fileName);
    // Area 0 := its initial values; areas 1 and 2 keep theirs.
    virtual void ResetAtRestart();
    virtual void FreeAll();
    // Area 0 and area 1, each framed as "gMemory". Loading resizes the area to the sizes read;
    // a size beyond its cap or the bytes left throws TError 0x100D and changes nothing.
    virtual void SerializeG(TSerializer& archive);
    virtual void SerializeC(TSerializer& archive);
    virtual ~gMemory();

    // Quiet element access for the game screens, where a script fault would end the game: an
    // unknown name, a negative element or one past the area's declared size reads 0 or "" and
    // writes nothing (false). A name of a system variable counts as one element.
    int32_t ReadElement(std::u16string_view name, int32_t element);
    std::u16string ReadStringElement(std::u16string_view name, int32_t element);
    bool WriteElement(std::u16string_view name, int32_t element, int32_t value);
    bool WriteStringElement(std::u16string_view name, int32_t element, const std::u16string& value);

    // The interpreter's way to an ordinary INT variable: its cell, or null wherever GetInt and
    // SetInt by (area, index) take another way (a system variable) or throw.
    int32_t* IntCell(int32_t area, int32_t index) {
        if (index < 0 || area < 0 || area >= kVarAreaCount)
            return nullptr;
        std::vector<int32_t>& ints = tables_.areas[size_t(area)].ints;
        return size_t(index) < ints.size() ? &ints[size_t(index)] : nullptr;
    }

    // The map parser on a block in memory (LoadMap's second half).
    bool LoadMapImage(const uint8_t* data, size_t size);
    // Entries of one area (0..3) and type; 0 for anything else.
    int32_t Size(int32_t area, int32_t type) const;
    const std::vector<TVarName>& Names(int32_t area, int32_t type) const;

    // Storage of one area. Flags are one byte each; the declared size is the storage's size.
    struct TVarStorage {
        std::vector<int32_t> ints;
        std::vector<uint8_t> bools;
        std::vector<std::u16string> strs;
    };
    // Hashes views and strings alike, so lookups by view build no string.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>{}(s); }
    };
    // Per name, its position in each of the nine lists (area * 3 + type), -1 where absent.
    using NameSlots = std::array<int32_t, kVarAreaCount * kVarTypeCount>;
    struct TVarTables {
        std::array<TVarStorage, kVarAreaCount + 1> areas;
        std::array<std::vector<TVarName>, kVarAreaCount * kVarTypeCount> names;
        std::unordered_map<std::u16string, NameSlots, NameHash, std::equal_to<>> index;
    };

private:
    WriteObserver observer_;
    const TVarName* Lookup(int32_t type, int32_t area, std::u16string_view name) const;
    TScriptVarRef Resolve(int32_t type, std::u16string_view name) const;
    TScriptVarRef ResolveElement(int32_t type, std::u16string_view name, int32_t element) const;
    // The element's reference when it lies inside the declared area; not found otherwise.
    TScriptVarRef QuietElement(int32_t type, std::u16string_view name, int32_t element) const;
    // Checks an (area, index) form: throws 0x1012 for index -99999 or an area outside 0..2;
    // true when the index names a system variable.
    static bool IsSystemIndex(int32_t area, int32_t index);
    // Throws 0x1012 for an index at or past size.
    static size_t CheckedSlot(int32_t index, size_t size);
    void SerializeArea(TSerializer& archive, int32_t area, const char16_t* intKey, const char16_t* boolKey,
                       const char16_t* strKey);

    ScriptHost& host_;
    TVarTables tables_;
};
