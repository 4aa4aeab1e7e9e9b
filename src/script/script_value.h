// The values a script computes with: integer and string literals and references to variables
// of the store, each a small heap object owned by the value stack while it is on it, and the
// stack itself with its saved record "ValueStack".
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TSerializer;
class gMemory;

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
    // The interpreter reuses a popped literal for its result instead of making another.
    void Reuse(int32_t value) { value_ = value; }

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

// Owned values, bottom first. Loaded references refer to the store the stack was made with.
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

    void Push(std::unique_ptr<TScriptValue> value) { values_.push_back(std::move(value)); }
    void PushMarker() { values_.emplace_back(); }
    bool IsMarker(size_t i) const { return !values_[i]; }
    // The top value, removed; null on an empty stack and for a marker slot.
    std::unique_ptr<TScriptValue> Pop() {
        if (values_.empty())
            return nullptr;
        std::unique_ptr<TScriptValue> top = std::move(values_.back());
        values_.pop_back();
        return top;
    }
    // Null on an empty stack and for a marker slot.
    TScriptValue* Top() const { return values_.empty() ? nullptr : values_.back().get(); }
    TScriptValue* At(size_t i) const { return values_[i].get(); }
    size_t Size() const { return values_.size(); }
    bool Empty() const { return values_.empty(); }
    void Reserve(size_t n) { values_.reserve(n); }
    size_t Capacity() const { return values_.capacity(); }
    void Clear() { values_.clear(); }

private:
    gMemory* store_;
    std::vector<std::unique_ptr<TScriptValue>> values_;
};
