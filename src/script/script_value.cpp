/*
 * Gives script values their storage, reads, writes and saved form. A value is an integer literal,
 * a string literal or a variable reference, and a reference goes to the variable store on every
 * access. The value stack keeps integers and references in place in its slots and builds the
 * object form through Boxed when a caller needs one. Saving writes two header bytes and then one
 * field; LoadScriptValue reads the header, picks the class and lets its Load read the field.
 * Misuse, such as a store into a literal, ends in a thrown script fault.
 */
#include "script/script_value.h"

#include <algorithm>
#include <new>

#include "core/error.h"
#include "core/serializer.h"
#include "core/stream.h"
#include "core/wide_string.h"
#include "script/script_errors.h"
#include "script/variable_store.h"

namespace {

// A saved value is at least its two bytes and a four-byte field (an int32 or a string's count).
constexpr uint64_t kMinSavedValue = 6;

#if defined(__SANITIZE_ADDRESS__)
#define KSB_VALUE_POOLS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Kept in an #if of its own, because a compiler without __has_feature could not parse the call
// inside one combined condition.
#define KSB_VALUE_POOLS 0
#endif
#endif
#ifndef KSB_VALUE_POOLS
#define KSB_VALUE_POOLS 1
#endif

// Freed blocks of one class, kept for its next value. Plain data, so a thread's pool costs
// nothing to reach and is never torn down before a value that outlives it; what a pool keeps
// when its thread ends is a few kilobytes at most.
struct ValuePool {
    static constexpr std::size_t kKept = 512;
    void* free[kKept];
    std::size_t count;
};

// One pool for each value class on each thread, so no lock is needed and a block taken from it has
// the size of T.
template <typename T>
ValuePool& PoolOf() {
    thread_local ValuePool pool{};
    return pool;
}

template <typename T>
void* TakeBlock(std::size_t size) {
    // A class derived from T with another size takes the plain heap instead. GiveBlock makes the
    // same size test, so the pool holds blocks of exactly sizeof(T).
    if (KSB_VALUE_POOLS && size == sizeof(T)) {
        ValuePool& pool = PoolOf<T>();
        if (pool.count != 0)
            return pool.free[--pool.count];
    }
    return ::operator new(size);
}

template <typename T>
void GiveBlock(void* block, std::size_t size) {
    if (KSB_VALUE_POOLS && size == sizeof(T)) {
        ValuePool& pool = PoolOf<T>();
        // Pooled blocks came from ::operator new too, so once 512 are kept the next can go
        // straight back to the heap.
        if (pool.count < ValuePool::kKept) {
            pool.free[pool.count++] = block;
            return;
        }
    }
    ::operator delete(block);
}

// A position at or past the end gives 0; the plain unsigned subtraction would wrap to a huge
// count.
uint64_t BytesLeft(TSerializer& archive) {
    TStream* s = archive.Stream();
    const uint32_t size = s->Size(), pos = s->Tell();
    return pos < size ? size - pos : 0;
}

}  // namespace

// LoadScriptValue reads these two bytes in the same order, before it knows which class to make.
void TScriptValue::WriteHeader(TSerializer& archive) const {
    archive.WriteByte(u"Type", static_cast<uint8_t>(GetType()));
    archive.WriteByte(u"Area", static_cast<uint8_t>(GetArea()));
}

// Literals.

void* TIntValue::operator new(std::size_t size) { return TakeBlock<TIntValue>(size); }
void TIntValue::operator delete(void* block, std::size_t size) { GiveBlock<TIntValue>(block, size); }
void* TStringValue::operator new(std::size_t size) { return TakeBlock<TStringValue>(size); }
void TStringValue::operator delete(void* block, std::size_t size) { GiveBlock<TStringValue>(block, size); }
void* TVarValue::operator new(std::size_t size) { return TakeBlock<TVarValue>(size); }
void TVarValue::operator delete(void* block, std::size_t size) { GiveBlock<TVarValue>(block, size); }

void TIntValue::Serialize(TSerializer& archive) {
    WriteHeader(archive);
    archive.SerializeInt32(u"INT", value_);
}

// Reads the field alone: LoadScriptValue has already consumed the header to choose this class.
void TIntValue::Load(TSerializer& archive) { archive.SerializeInt32(u"INT", value_); }

// An integer literal is not converted to text; the request raises the same fault as a store,
// 0x1004.
std::u16string TIntValue::GetString() { ThrowScriptFault(ScriptFault::kStoreIntoLiteral); }

TScriptValue* TIntValue::Element(int32_t) { ThrowScriptFault(ScriptFault::kStoreIntoLiteral); }

void TIntValue::SetString(const std::u16string&) { ThrowScriptFault(ScriptFault::kStoreIntoLiteral); }

int32_t TIntValue::Assign(int32_t) { ThrowScriptFault(ScriptFault::kStoreIntoLiteral); }

void TStringValue::Serialize(TSerializer& archive) {
    WriteHeader(archive);
    archive.SerializeWString(u"STRING", text_);
}

void TStringValue::Load(TSerializer& archive) { archive.SerializeWString(u"STRING", text_); }

// Reading a string literal as an integer raises 0x1004, while a string variable raises 0x1003
// through ReadVariableInt.
int32_t TStringValue::GetInt() { ThrowScriptFault(ScriptFault::kStoreIntoLiteral); }

TScriptValue* TStringValue::Element(int32_t) { ThrowScriptFault(ScriptFault::kStoreIntoLiteral); }

void TStringValue::SetString(const std::u16string&) { ThrowScriptFault(ScriptFault::kStoreIntoLiteral); }

int32_t TStringValue::Assign(int32_t) { ThrowScriptFault(ScriptFault::kStoreIntoLiteral); }

// References.

void TVarValue::Serialize(TSerializer& archive) {
    WriteHeader(archive);
    archive.SerializeInt32(u"VAR", index_);
}

void TVarValue::Load(TSerializer& archive) { archive.SerializeInt32(u"VAR", index_); }

int32_t TVarValue::GetInt() { return ReadVariableInt(*store_, type_, area_, index_); }

std::u16string TVarValue::GetString() {
    if (type_ != kVarStr)
        ThrowScriptFault(ScriptFault::kStringOfNumber);
    return store_->GetString(area_, index_);
}

TScriptValue* TVarValue::Element(int32_t n) {
    // Added as unsigned so that overflow wraps instead of being undefined: index 5 with n = -2
    // gives 3. The range is not checked here.
    index_ = static_cast<int32_t>(static_cast<uint32_t>(index_) + static_cast<uint32_t>(n));
    return this;
}

void TVarValue::SetString(const std::u16string& text) {
    if (type_ != kVarStr)
        ThrowScriptFault(ScriptFault::kStringOfNumber);
    store_->SetString(area_, index_, text);
}

int32_t TVarValue::Assign(int32_t value) { return StoreVariableInt(*store_, type_, area_, index_, value); }

// A BOOL reads as 1 or 0; a type other than INT or BOOL raises 0x1003.
int32_t ReadVariableInt(gMemory& store, int32_t type, int32_t area, int32_t index) {
    switch (type) {
        case kVarInt: return store.GetInt(area, index);
        case kVarBool: return store.GetBool(area, index) ? 1 : 0;
        default: ThrowScriptFault(ScriptFault::kIntegerOfString);
    }
}

int32_t StoreVariableInt(gMemory& store, int32_t type, int32_t area, int32_t index, int32_t value) {
    switch (type) {
        case kVarInt: store.SetInt(area, index, value); break;
        case kVarBool: store.SetBool(area, index, value != 0); break;
        default: ThrowScriptFault(ScriptFault::kIntegerOfString);
    }
    // The result is the value passed in, not what was stored: assigning 5 to a BOOL stores true
    // and returns 5.
    return value;
}

// Factories.

std::unique_ptr<TScriptValue> CreateScriptValue(gMemory& store, int32_t type, int32_t area, int32_t index) {
    if (type < 0 || type >= kVarTypeCount)
        ThrowScriptFault(ScriptFault::kValueType);
    if (area == kLiteralArea) {
        // Both number types become an integer literal, so a BOOL literal reports type 0 afterwards
        // and is saved that way.
        if (type == kVarStr)
            return std::make_unique<TStringValue>();
        return std::make_unique<TIntValue>(0);
    }
    return std::make_unique<TVarValue>(store, type, area, index);
}

std::unique_ptr<TScriptValue> NewIntValue(int32_t value) { return std::make_unique<TIntValue>(value); }

std::unique_ptr<TScriptValue> NewStringValue(std::u16string text) {
    return std::make_unique<TStringValue>(std::move(text));
}

std::unique_ptr<TScriptValue> LoadScriptValue(TSerializer& archive, gMemory& store) {
    const int32_t type = archive.ReadByte(u"Type");
    const int32_t area = archive.ReadByte(u"Area");
    if (area > kLiteralArea)
        throw TError(kErrorSectionMismatch, FormatWString(u"Area: %d is no area", area));
    // The index 0 is a placeholder that Load overwrites with the saved one.
    std::unique_ptr<TScriptValue> value = CreateScriptValue(store, type, area, 0);
    value->Load(archive);
    return value;
}

// Stack slots.

int32_t StackValue::GetType() const {
    switch (kind_) {
        case Kind::kInt: return kVarInt;
        case Kind::kVariable: return type_;
        case Kind::kBoxed: return boxed_->GetType();
        case Kind::kMarker: break;
    }
    ThrowScriptFault(ScriptFault::kBadCode);
}

// GetInt comes here for boxed slots and markers; a marker has no box and raises 0x1002.
int32_t StackValue::BoxedInt(gMemory& store) const {
    TScriptValue* boxed = Boxed(store);
    if (!boxed)
        ThrowScriptFault(ScriptFault::kBadCode);
    return boxed->GetInt();
}

std::u16string StackValue::GetString(gMemory& store) const {
    TScriptValue* boxed = Boxed(store);
    if (!boxed)
        ThrowScriptFault(ScriptFault::kBadCode);
    return boxed->GetString();
}

void StackValue::Element(gMemory& store, int32_t n) {
    // The reference is moved without boxing. An integer slot is boxed below, and its Element then
    // throws 0x1004.
    if (kind_ == Kind::kVariable) {
        value_ = static_cast<int32_t>(static_cast<uint32_t>(value_) + static_cast<uint32_t>(n));
        return;
    }
    TScriptValue* boxed = Boxed(store);
    if (!boxed)
        ThrowScriptFault(ScriptFault::kBadCode);
    boxed->Element(n);
}

TScriptValue* StackValue::Boxed(gMemory& store) const {
    switch (kind_) {
        case Kind::kInt: boxed_ = std::make_unique<TIntValue>(value_); break;
        case Kind::kVariable: boxed_ = std::make_unique<TVarValue>(store, type_, area_, value_); break;
        case Kind::kBoxed:
        case Kind::kMarker: return boxed_.get();
    }
    // Set only after the box exists, so a failed allocation leaves the slot as it was. From here
    // the box holds the current value, and value_ is no longer kept in step with it.
    kind_ = Kind::kBoxed;
    return boxed_.get();
}

std::unique_ptr<TScriptValue> StackValue::Take(gMemory& store) {
    Boxed(store);
    // The box is about to leave, so the slot must not stay kBoxed, or later reads would follow a
    // null pointer.
    kind_ = Kind::kMarker;
    return std::move(boxed_);
}

// Slots held in place are written through temporaries, so saving does not box them.
void StackValue::Serialize(TSerializer& archive, gMemory& store, TScriptValue& marker) const {
    switch (kind_) {
        case Kind::kInt: TIntValue(value_).Serialize(archive); break;
        case Kind::kVariable: TVarValue(store, type_, area_, value_).Serialize(archive); break;
        case Kind::kBoxed: boxed_->Serialize(archive); break;
        case Kind::kMarker: marker.Serialize(archive); break;
    }
}

// The stack.

void ValueStack::Serialize(TSerializer& archive, TScriptValue* marker) {
    TSerialSection section(archive, u"ValueStack");
    if (archive.IsStoring()) {
        int32_t capacity = static_cast<int32_t>(values_.capacity());
        int32_t size = static_cast<int32_t>(values_.size());
        archive.SerializeInt32(u"Capacity", capacity);
        archive.SerializeInt32(u"Size", size);
        TIntValue zero(0);
        for (const StackValue& value : values_)
            value.Serialize(archive, *store_, marker ? *marker : zero);
        section.Close();
        return;
    }
    // The saved capacity says how the writer's vector had grown, nothing about this record.
    int32_t capacity = 0, size = 0;
    archive.SerializeInt32(u"Capacity", capacity);
    archive.SerializeInt32(u"Size", size);
    // Checked before reserving, so a damaged count cannot ask for a huge allocation. A size of 100
    // needs at least 600 bytes left; the 64-bit product keeps large counts from overflowing.
    if (size < 0 || uint64_t(size) * kMinSavedValue > BytesLeft(archive))
        throw TError(kErrorSectionMismatch, FormatWString(u"Size: %d values do not fit", size));
    // Values are gathered here first, so a throw while reading frees them and leaves the stack
    // untouched.
    std::vector<std::unique_ptr<TScriptValue>> loaded;
    loaded.reserve(size_t(size));
    for (int32_t i = 0; i < size; ++i)
        loaded.push_back(LoadScriptValue(archive, *store_));
    section.Close();
    // With the room reserved up front, the pushes below cannot reallocate and fail halfway.
    values_.reserve(values_.size() + loaded.size());
    for (auto& value : loaded)
        values_.emplace_back(std::move(value));
}
