// The values a script computes with: integer and string literals and references to variables
// of the store, each a small object owned by the value stack while it is on it, and the stack
// itself with its saved record "ValueStack".
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/script_errors.h"
#include "script/variable_store.h"

class TSerializer;

// The area byte of a literal.
inline constexpr int32_t kLiteralArea = 3;

class TScriptValue {
public:
    // Storing only: "Type" and "Area" bytes, then the class's own field.
    virtual void Serialize(TSerializer& archive) = 0;
    // The class's own field.
    virtual void Load(TSerializer& archive) = 0;
    virtual int32_t GetArea() const = 0;
    virtual int32_t GetType() const = 0;
    virtual int32_t GetInt() = 0;
    virtual std::u16string GetString() = 0;
    // Moves a reference n elements further and returns it.
    virtual TScriptValue* Element(int32_t n) = 0;
    virtual void SetString(const std::u16string& text) = 0;
    virtual int32_t Assign(int32_t value) = 0;
    virtual ~TScriptValue() = default;

protected:
    void WriteHeader(TSerializer& archive) const;
};

// The interpreter makes and drops values at every step: the three classes keep their freed
// blocks for reuse (not in sanitizer builds, which must see every use after free).
#define KSB_POOLED_VALUE                                                                                     \
    static void* operator new(std::size_t size);                                                             \
    static void operator delete(void* block, std::size_t size)

class TIntValue : public TScriptValue {
public:
    KSB_POOLED_VALUE;
    explicit TIntValue(int32_t value = 0) : value_(value) {}
    void Serialize(TSerializer& archive) override;
    void Load(TSerializer& archive) override;
    int32_t GetArea() const override { return kLiteralArea; }
    int32_t GetType() const override { return 0; }
    int32_t GetInt() override { return value_; }
    std::u16string GetString() override;
    TScriptValue* Element(int32_t n) override;
    void SetString(const std::u16string& text) override;
    int32_t Assign(int32_t value) override;

private:
    int32_t value_;
};

class TStringValue : public TScriptValue {
public:
    KSB_POOLED_VALUE;
    explicit TStringValue(std::u16string text = {}) : text_(std::move(text)) {}
    void Serialize(TSerializer& archive) override;
    void Load(TSerializer& archive) override;
    int32_t GetArea() const override { return kLiteralArea; }
    int32_t GetType() const override { return 2; }
    int32_t GetInt() override;
    std::u16string GetString() override { return text_; }
    TScriptValue* Element(int32_t n) override;
    void SetString(const std::u16string& text) override;
    int32_t Assign(int32_t value) override;

private:
    std::u16string text_;
};

// A variable of the store by (area, index); it holds no copy of the variable.
class TVarValue : public TScriptValue {
public:
    KSB_POOLED_VALUE;
    TVarValue(gMemory& store, int32_t type, int32_t area, int32_t index)
        : store_(&store), type_(type), area_(area), index_(index) {}
    void Serialize(TSerializer& archive) override;
    void Load(TSerializer& archive) override;
    int32_t GetArea() const override { return area_; }
    int32_t GetType() const override { return type_; }
    int32_t GetInt() override;
    std::u16string GetString() override;
    TScriptValue* Element(int32_t n) override;
    void SetString(const std::u16string& text) override;
    // BOOL stores whether the value is non-zero and returns the value unchanged.
    int32_t Assign(int32_t value) override;

    gMemory& Store() const { return *store_; }
    int32_t Index() const { return index_; }

private:
    gMemory* store_;
    int32_t type_;
    int32_t area_;
    int32_t index_;
};

// Area 3: a literal (0 or ""); any other area: a reference of that type. A type outside 0..2
// throws TError 0x100a.
std::unique_ptr<TScriptValue> CreateScriptValue(gMemory& store, int32_t type, int32_t area, int32_t index);
std::unique_ptr<TScriptValue> NewIntValue(int32_t value);
std::unique_ptr<TScriptValue> NewStringValue(std::u16string text);
// "Type", "Area", then the value's own field. An area byte outside 0..3 throws TError 0x100D
// (there is no such area to refer to); a type outside 0..2 throws 0x100a.
std::unique_ptr<TScriptValue> LoadScriptValue(TSerializer& archive, gMemory& store);

#undef KSB_POOLED_VALUE

// One slot of the value stack. The interpreter makes and drops integers and variable
// references at nearly every step, so those are held in place and cost no allocation; any
// other value (a string, a value loaded or pushed whole) is held boxed. A caller that needs
// the TScriptValue of a slot held in place gets it boxed on demand, and the slot keeps that
// box from then on: boxing changes how the value is held, never what it is.
class StackValue {
public:
    // A frame marker: a slot without a value.
    StackValue() = default;
    // Null is a marker.
    explicit StackValue(std::unique_ptr<TScriptValue> value)
        : boxed_(std::move(value)), kind_(boxed_ ? Kind::kBoxed : Kind::kMarker) {}
    static StackValue Int(int32_t value) { return StackValue(Kind::kInt, 0, 0, value); }
    // A reference to the variable (area 0..2, type 0..2).
    static StackValue Variable(int32_t type, int32_t area, int32_t index) {
        return StackValue(Kind::kVariable, static_cast<int8_t>(type), static_cast<int8_t>(area), index);
    }

    bool IsMarker() const { return kind_ == Kind::kMarker; }
    // The interpreter's quick way: an integer held in place or an ordinary INT variable's value,
    // read as GetInt would; false, with nothing read, for anything that could take another way.
    bool PlainInt(gMemory& store, int32_t& value) const {
        if (kind_ == Kind::kInt) {
            value = value_;
            return true;
        }
        const int32_t* cell = PlainCell(store);
        if (cell)
            value = *cell;
        return cell != nullptr;
    }
    // An ordinary INT variable's cell; null for anything else.
    int32_t* PlainCell(gMemory& store) const {
        return kind_ == Kind::kVariable && type_ == kVarInt ? store.IntCell(area_, value_) : nullptr;
    }
    // As TScriptValue's GetType, GetInt and Assign, with the same errors.
    int32_t GetType() const;
    int32_t GetInt(gMemory& store) const;
    int32_t Assign(gMemory& store, int32_t value) const;
    std::u16string GetString(gMemory& store) const;
    // As TScriptValue's Element, on the slot in place.
    void Element(gMemory& store, int32_t n);
    // The value as an object; null for a marker.
    TScriptValue* Boxed(gMemory& store) const;
    // The value as an object the caller owns; null for a marker.
    std::unique_ptr<TScriptValue> Take(gMemory& store);
    // Written exactly as the boxed value would write itself; a marker as `marker`.
    void Serialize(TSerializer& archive, gMemory& store, TScriptValue& marker) const;

private:
    enum class Kind : uint8_t { kMarker, kInt, kVariable, kBoxed };
    StackValue(Kind kind, int8_t type, int8_t area, int32_t value)
        : kind_(kind), type_(type), area_(area), value_(value) {}
    // Not held in place and not a marker: boxed (the uncommon paths, out of line).
    int32_t BoxedInt(gMemory& store) const;

    mutable std::unique_ptr<TScriptValue> boxed_;
    mutable Kind kind_ = Kind::kMarker;
    int8_t type_ = 0;
    int8_t area_ = 0;
    int32_t value_ = 0;  // an integer's value, a variable's index
};

// A variable's integer read and store as TVarValue does them, for a reference by its parts.
int32_t ReadVariableInt(gMemory& store, int32_t type, int32_t area, int32_t index);
int32_t StoreVariableInt(gMemory& store, int32_t type, int32_t area, int32_t index, int32_t value);

inline int32_t StackValue::GetInt(gMemory& store) const {
    if (kind_ == Kind::kInt)
        return value_;
    if (kind_ == Kind::kVariable) {
        if (const int32_t* cell = type_ == kVarInt ? store.IntCell(area_, value_) : nullptr)
            return *cell;
        return ReadVariableInt(store, type_, area_, value_);
    }
    return BoxedInt(store);
}

inline int32_t StackValue::Assign(gMemory& store, int32_t value) const {
    if (kind_ == Kind::kVariable) {
        if (int32_t* cell = type_ == kVarInt ? store.IntCell(area_, value_) : nullptr)
            return *cell = value;
        return StoreVariableInt(store, type_, area_, value_, value);
    }
    if (kind_ == Kind::kInt)
        ThrowScriptFault(ScriptFault::kStoreIntoLiteral);
    TScriptValue* boxed = Boxed(store);
    if (!boxed)
        ThrowScriptFault(ScriptFault::kBadCode);
    return boxed->Assign(value);
}

// The values, bottom first. Loaded references refer to the store the stack was made with.
// A frame marker is a slot that holds no value: the thread's own marker stands in for it, so
// the stack can never own (and delete) it.
class ValueStack {
public:
    explicit ValueStack(gMemory& store) : store_(&store) {}

    // "Capacity", "Size", then each value bottom first; a marker slot is written as `marker`
    // (an INT 0 when null). Loading pushes the values on top of what the stack holds (a saved
    // marker comes back as an owned value); "Capacity" is only read, "Size" is bounded by the
    // bytes left, and a record that fails adds nothing.
    void Serialize(TSerializer& archive, TScriptValue* marker = nullptr);

    void Push(std::unique_ptr<TScriptValue> value) { values_.emplace_back(std::move(value)); }
    void Push(StackValue value) { values_.push_back(std::move(value)); }
    void PushMarker() { values_.emplace_back(); }
    bool IsMarker(size_t i) const { return values_[i].IsMarker(); }
    // The top value, removed; null on an empty stack and for a marker slot.
    std::unique_ptr<TScriptValue> Pop() {
        if (values_.empty())
            return nullptr;
        std::unique_ptr<TScriptValue> top = values_.back().Take(*store_);
        values_.pop_back();
        return top;
    }
    // The top slot, removed; the stack must not be empty.
    StackValue PopSlot() {
        StackValue top = std::move(values_.back());
        values_.pop_back();
        return top;
    }
    // Removes the top slot, if any, without boxing it.
    void Drop() {
        if (!values_.empty())
            values_.pop_back();
    }
    // Null on an empty stack and for a marker slot.
    TScriptValue* Top() const { return values_.empty() ? nullptr : values_.back().Boxed(*store_); }
    TScriptValue* At(size_t i) const { return values_[i].Boxed(*store_); }
    const StackValue& Slot(size_t i) const { return values_[i]; }
    // The slot k below the top (0 the top); the stack must hold more than k.
    const StackValue& FromTop(size_t k) const { return values_[values_.size() - 1 - k]; }
    // Removes the top n slots; the stack must hold them.
    void DropTop(size_t n) {
        for (; n != 0; --n)
            values_.pop_back();
    }
    size_t Size() const { return values_.size(); }
    bool Empty() const { return values_.empty(); }
    void Reserve(size_t n) { values_.reserve(n); }
    // Grows the storage as n pushes would, pushing nothing: the interpreter's fused operands
    // leave the saved "Capacity" as the pushes they leave out would.
    void GrowAsPushes(size_t n) {
        if (values_.capacity() - values_.size() >= n)
            return;
        const size_t size = values_.size();
        for (size_t i = 0; i < n; ++i)
            values_.emplace_back();
        DropTop(values_.size() - size);
    }
    size_t Capacity() const { return values_.capacity(); }
    void Clear() { values_.clear(); }

private:
    gMemory* store_;
    std::vector<StackValue> values_;
};
