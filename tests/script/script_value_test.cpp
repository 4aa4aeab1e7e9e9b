/*
 * Checks script values against a store of variables: literals that carry their own value,
 * variables that name a type, area and index, and the stack that holds both. The fixture loads the
 * store and sets one variable of each type, and Outcome turns a result or a thrown code into text,
 * so a table can list successes and failures side by side. The stack tests compare saved bytes,
 * load them into another stack, and require a damaged record to leave the stack's size as it was.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "core/buffer_stream.h"
#include "core/error.h"
#include "core/serializer.h"
#include "script/map_bytes.h"
#include "script/script_errors.h"
#include "script/script_host.h"
#include "script/script_value.h"
#include "script/variable_store.h"

namespace {

// Gives the store the host it is built with. The answers are fixed and the setter drops its value,
// so the tests depend on nothing outside the store.
class NoSystemHost : public ScriptHost {
public:
    ReadCheck* FindOrAddReadCheck(const std::u16string&, int32_t) override { return nullptr; }
    int32_t GetSystemInt(int32_t) override { return 0; }
    bool GetSystemBool(int32_t) override { return false; }
    std::u16string GetSystemString(int32_t) override { return {}; }
    void SetSystemInt(int32_t, int32_t) override {}
};

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// What an operation gave, or "E" and the code it threw.
std::string Outcome(const std::function<std::string()>& f) {
    // Only a TError becomes text, so 0x1004 reads "E1004"; another exception escapes and fails the
    // test. The buffer has room for E, eight hex digits and the terminator.
    try {
        return f();
    } catch (const TError& e) {
        char text[16];
        std::snprintf(text, sizeof text, "E%x", e.code);
        return text;
    }
}

class ValueTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every area holds four of each type.
        const auto map = map_bytes::BuildMap({4, 4, 4, 4, 4, 4, 4, 4, 4}, {});
        ASSERT_TRUE(store.LoadMapImage(map.data(), map.size()));
        store.SetInt(0, 1, 11);
        store.SetBool(1, 2, false);
        store.SetString(2, 3, u"abc");
    }
    // The store is built from the host, and members are built in the order they are declared, so
    // the host must come first.
    NoSystemHost host;
    gMemory store{host};
};

// One row per kind of value, one column per operation, each on a fresh value over the same
// variable; "after" is what a fresh value reads once SetString("t") and Assign(5) ran.
TEST_F(ValueTest, EveryOperationOfEveryKind) {
    // Literals report area 3 and refuse Element, SetString and Assign alike. Assign returns the
    // number it was given, not the one stored: the BOOL row returns 5 and then reads 1. The STR
    // row refuses Assign, so the "t" from SetString is what remains.
    const struct {
        const char* kind;
        std::function<std::unique_ptr<TScriptValue>()> make;
        const char *area, *type, *getInt, *getString, *element, *setString, *assign, *after;
    } rows[] = {
        {"INT literal", [] { return NewIntValue(7); }, "3", "0", "7", "E1004", "E1004", "E1004", "E1004",
         "7"},
        {"STRING literal", [] { return NewStringValue(u"hi"); }, "3", "2", "E1004", "hi", "E1004", "E1004",
         "E1004", "hi"},
        {"INT variable", [&] { return CreateScriptValue(store, kVarInt, 0, 1); }, "0", "0", "11", "E1006",
         "ok", "E1006", "5", "5"},
        {"BOOL variable", [&] { return CreateScriptValue(store, kVarBool, 1, 2); }, "1", "1", "0", "E1006",
         "ok", "E1006", "5", "1"},
        {"STR variable", [&] { return CreateScriptValue(store, kVarStr, 2, 3); }, "2", "2", "E1003", "abc",
         "ok", "ok", "E1003", "t"},
    };
    for (const auto& r : rows) {
        // Earlier rows wrote to the store, so the starting values are set again. Within a row the
        // writes stay, because the last check reads what they left.
        SetUp();
        EXPECT_EQ(std::to_string(r.make()->GetArea()), r.area) << r.kind;
        EXPECT_EQ(std::to_string(r.make()->GetType()), r.type) << r.kind;
        EXPECT_EQ(Outcome([&] { return std::to_string(r.make()->GetInt()); }), r.getInt) << r.kind;
        EXPECT_EQ(Outcome([&] { return Narrow(r.make()->GetString()); }), r.getString) << r.kind;
        // Comparing pointers shows that Element moves the value itself and returns it. In the STR
        // row index 3 becomes 4, past the last of four, and still gives "ok" because nothing is
        // read there.
        EXPECT_EQ(Outcome([&] {
                      auto v = r.make();
                      return std::string(v->Element(1) == v.get() ? "ok" : "other");
                  }),
                  r.element)
            << r.kind;
        EXPECT_EQ(Outcome([&] {
                      r.make()->SetString(u"t");
                      return std::string("ok");
                  }),
                  r.setString)
            << r.kind;
        EXPECT_EQ(Outcome([&] { return std::to_string(r.make()->Assign(5)); }), r.assign) << r.kind;
        EXPECT_EQ(Outcome([&] {
                      auto v = r.make();
                      return v->GetType() == kVarStr ? Narrow(v->GetString()) : std::to_string(v->GetInt());
                  }),
                  r.after)
            << r.kind;
    }
}

TEST_F(ValueTest, ElementMovesAndWrapsAndTheStoreJudgesTheIndex) {
    // 3 - 2 = 1 reads the 11 from SetUp. Then 1 + 3 = 4 is one past the end: Element accepts it,
    // and only the read throws.
    auto v = CreateScriptValue(store, kVarInt, 0, 3);
    v->Element(-2);
    EXPECT_EQ(v->GetInt(), 11);
    EXPECT_EQ(v->Element(3)->GetArea(), 0);
    EXPECT_EQ(Outcome([&] { return std::to_string(v->GetInt()); }), "E1012");
    // INT_MAX + 1 has to wrap to INT_MIN, which plain signed addition does not promise in C++.
    // Only the index is compared, and no variable is read.
    auto wrap = CreateScriptValue(store, kVarBool, 0, INT_MAX);
    wrap->Element(1);
    EXPECT_EQ(static_cast<TVarValue&>(*wrap).Index(), INT_MIN);
}

TEST_F(ValueTest, CreateScriptValueByTypeAndArea) {
    // Area 3 makes a literal, and type 1 there gives an INT literal of type 0. A type outside 0 to
    // 2 throws in area 0 as in area 3, while area 9 is accepted until the value is read.
    const struct {
        int32_t type, area;
        const char* made;  // class, type, area, int or string
    } cases[] = {
        {0, 3, "int 0 3 0"}, {1, 3, "int 0 3 0"}, {2, 3, "string 2 3 "}, {0, 0, "var 0 0"}, {1, 2, "var 1 2"},
        {2, 1, "var 2 1"},   {0, 9, "var 0 9"},   {3, 0, "E100a"},       {-1, 3, "E100a"},  {255, 3, "E100a"},
    };
    for (const auto& c : cases) {
        const std::string made = Outcome([&] {
            auto v = CreateScriptValue(store, c.type, c.area, 0);
            const std::string common =
                " " + std::to_string(v->GetType()) + " " + std::to_string(v->GetArea());
            if (dynamic_cast<TIntValue*>(v.get()))
                return "int" + common + " " + std::to_string(v->GetInt());
            if (dynamic_cast<TStringValue*>(v.get()))
                return "string" + common + " " + Narrow(v->GetString());
            return dynamic_cast<TVarValue*>(v.get()) ? "var" + common : std::string("?");
        });
        EXPECT_EQ(made, c.made) << c.type << " " << c.area;
    }
    // An area that does not exist reaches the store, which refuses it.
    EXPECT_EQ(Outcome([&] { return std::to_string(CreateScriptValue(store, 0, 9, 0)->GetInt()); }), "E1012");
}

std::vector<uint8_t> Bytes(TBufferStream& s) {
    return std::vector<uint8_t>(s.GetData(), s.GetData() + s.Size());
}

TEST_F(ValueTest, StackRoundTripsIntoTheSameClasses) {
    ValueStack stack(store);
    stack.Reserve(4);
    stack.Push(NewIntValue(-2));
    stack.Push(NewStringValue(u"ab"));
    stack.Push(CreateScriptValue(store, kVarBool, 2, 3));
    TBufferStream s;
    {
        TSerializer out(&s, true, false);
        stack.Serialize(out);
    }
    // Each value is a type byte, an area byte and a payload: the number, the scrambled string or
    // the variable's index. Area 3 is what marks a literal. For "ab" the bytes are 0x61 + 0 + 4 =
    // 0x65, 0 + 1 + 4 = 5, 0x62 + 2 + 4 = 0x68 and 0 + 3 + 4 = 7.
    const std::vector<uint8_t> expected = {0x56, 0,                                      // "ValueStack"
                                           4,    0,    0,    0,    3,    0,    0,    0,  // Capacity, Size
                                           0,    3,    0xFE, 0xFF, 0xFF, 0xFF,           // INT literal
                                           2,    3,    2,    0,    0,    0,    0x65, 0x05,
                                           0x68, 0x07,                       // STRING literal "ab"
                                           1,    2,    3,    0,    0,    0,  // VAR BOOL area 2 index 3
                                           0x56, 0};
    EXPECT_EQ(Bytes(s), expected);

    // Loaded values go on top of what the stack holds.
    NoSystemHost otherHost;
    gMemory other(otherHost);
    ValueStack back(other);
    back.Push(NewIntValue(99));
    // Saving left the stream at its end, so it is wound back before the load.
    s.Seek(0, kSeekBegin);
    TSerializer in(&s, false, false);
    back.Serialize(in);
    ASSERT_EQ(back.Size(), 4u);
    EXPECT_EQ(back.At(0)->GetInt(), 99);
    auto* i = dynamic_cast<TIntValue*>(back.At(1));
    auto* t = dynamic_cast<TStringValue*>(back.At(2));
    auto* v = dynamic_cast<TVarValue*>(back.At(3));
    ASSERT_TRUE(i && t && v);
    EXPECT_EQ(i->GetInt(), -2);
    EXPECT_EQ(t->GetString(), u"ab");
    EXPECT_EQ(v->GetType(), kVarBool);
    EXPECT_EQ(v->GetArea(), 2);
    EXPECT_EQ(v->Index(), 3);
    // A loaded variable belongs to the store of the stack that loads it, not to the store it was
    // saved from.
    EXPECT_EQ(&v->Store(), &other);
    // Pop hands the object over, so v stays valid only as long as top holds it.
    auto top = back.Pop();
    EXPECT_EQ(top.get(), v);
    EXPECT_EQ(back.Size(), 3u);
}

// The interpreter's integers and references are held in the stack, not as objects: they save
// as the objects do, and a caller asking for one gets an object that stays the slot's value.
TEST_F(ValueTest, SlotsHeldInPlaceActAsTheirObjects) {
    auto bytes = [](ValueStack& stack) {
        TBufferStream s;
        TSerializer out(&s, true, false);
        stack.Serialize(out);
        return Bytes(s);
    };
    ValueStack objects(store), slots(store);
    objects.Push(NewIntValue(-2));
    objects.Push(CreateScriptValue(store, kVarBool, 2, 3));
    objects.Push(CreateScriptValue(store, kVarInt, 0, 1));
    slots.Push(StackValue::Int(-2));
    slots.Push(StackValue::Variable(kVarBool, 2, 3));
    slots.Push(StackValue::Variable(kVarInt, 0, 1));
    // The bytes include the capacity, so the two stacks must also have grown alike.
    EXPECT_EQ(bytes(slots), bytes(objects));

    TScriptValue* top = slots.At(2);
    auto* ref = dynamic_cast<TVarValue*>(top);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->GetInt(), 11);
    // The object moves from index 1 to 0, and the slot must follow it: the read and the write
    // through Slot(2) both reach variable 0, which still holds 0 before the 4 is written.
    ref->Element(-1);
    EXPECT_EQ(slots.Slot(2).GetInt(store), 0);  // variable 0 now
    EXPECT_EQ(slots.Slot(2).Assign(store, 4), 4);
    EXPECT_EQ(store.GetInt(0, 0), 4);
    EXPECT_EQ(slots.At(2), top);
    // Pop must give out the object that At returned, not a new one. The temporary ends with this
    // statement, so top and ref must not be used below.
    EXPECT_EQ(slots.Pop().get(), top);
    EXPECT_NE(dynamic_cast<TIntValue*>(slots.At(0)), nullptr);
    EXPECT_EQ(slots.Pop()->GetType(), kVarBool);
    EXPECT_EQ(slots.Pop()->GetInt(), -2);
}

TEST_F(ValueTest, DamagedStacksFailAndAddNothing) {
    // "ValueStack" marks around Capacity, Size and the values.
    auto record = [](std::vector<uint8_t> body) {
        body.insert(body.begin(), {0x56, 0});
        body.insert(body.end(), {0x56, 0});
        return body;
    };
    // In "size past the data" a good value is followed by just the two mark bytes where a second
    // value should be, and that must count as a mismatch, not as a bad type 0x56. "cut value"
    // stops one byte into its number and has no closing mark.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t code;
    } cases[] = {
        {"type 3", record({1, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0}), FaultCode(ScriptFault::kValueType)},
        {"area 9", record({1, 0, 0, 0, 1, 0, 0, 0, 0, 9, 0, 0, 0, 0}), kErrorSectionMismatch},
        {"area 0xFF", record({1, 0, 0, 0, 1, 0, 0, 0, 2, 0xFF, 0, 0, 0, 0}), kErrorSectionMismatch},
        {"size past the data", record({1, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0}), kErrorSectionMismatch},
        {"size 0x7FFFFFFF", record({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}), kErrorSectionMismatch},
        {"negative size", record({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}), kErrorSectionMismatch},
        {"string past the data", record({1, 0, 0, 0, 1, 0, 0, 0, 2, 3, 9, 0, 0, 0}), kErrorSectionMismatch},
        {"cut value", {0x56, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 3, 7}, kErrorSectionMismatch},
    };
    for (const auto& c : cases) {
        ValueStack stack(store);
        stack.Push(NewIntValue(1));
        TBufferStream s(const_cast<uint8_t*>(c.bytes.data()), uint32_t(c.bytes.size()));
        TSerializer in(&s, false, false);
        // The wanted code goes through Outcome too, so both sides are compared in the same text
        // form.
        EXPECT_EQ(Outcome([&] {
                      stack.Serialize(in);
                      return std::string("ok");
                  }),
                  Outcome([&]() -> std::string { throw TError(c.code); }))
            << c.what;
        // Only the value pushed beforehand may remain, even where a good value was read before the
        // damage.
        EXPECT_EQ(stack.Size(), 1u) << c.what;
    }
    // The saved capacity is a hint only: a huge one does not allocate.
    const auto huge = record({0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0, 0, 3, 4, 0, 0, 0});
    TBufferStream s(const_cast<uint8_t*>(huge.data()), uint32_t(huge.size()));
    TSerializer in(&s, false, false);
    ValueStack stack(store);
    stack.Serialize(in);
    ASSERT_EQ(stack.Size(), 1u);
    EXPECT_EQ(stack.At(0)->GetInt(), 4);
    EXPECT_LT(stack.Capacity(), 16u);
}

}  // namespace
