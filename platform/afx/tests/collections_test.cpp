// Lists and maps with POSITION, and the string array.
#include "afx/collections.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Edits lists, string-keyed maps and the string array, then compares what they hold with standard
// containers. Lists are read from both ends, because a damaged link may show in one direction
// only, and maps are copied into a sorted std::map. All walks follow one protocol: the position
// starts at an end or at the map's start, the call that yields an element also moves the position
// on, and null ends the loop. The removal tests depend on that order, since the position has
// already left the element being removed.
std::vector<std::string> Forward(const CStringList& list) {
    std::vector<std::string> items;
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;)
        items.push_back(list.GetNext(pos).str());
    return items;
}

std::vector<std::string> Backward(const CStringList& list) {
    std::vector<std::string> items;
    for (POSITION pos = list.GetTailPosition(); pos != nullptr;)
        items.push_back(list.GetPrev(pos).str());
    return items;
}

using Items = std::vector<std::string>;

TEST(CStringListTest, KeepsItsLinksThroughEveryEdit) {
    CStringList list;
    // The positions of "b" and "d" are kept and used again after later insertions, so adding
    // neighbours must not invalidate them.
    const POSITION b = list.AddTail("b");
    list.AddHead("a");
    const POSITION d = list.AddTail("d");
    list.InsertBefore(d, "c");
    list.InsertAfter(d, "e");
    // A null position stands for the list's end on that side: InsertBefore then adds at the head
    // and InsertAfter at the tail.
    list.InsertBefore(nullptr, "head");
    list.InsertAfter(nullptr, "tail");
    EXPECT_EQ(Forward(list), (Items{"head", "a", "b", "c", "d", "e", "tail"}));
    EXPECT_EQ(Backward(list), (Items{"tail", "e", "d", "c", "b", "a", "head"}));
    EXPECT_EQ(list.GetCount(), 7);

    // Indexes count from zero: head, a, b, c puts "c" at 3. Both calls must return the same
    // position, not just equal text.
    EXPECT_EQ(list.Find("c"), list.FindIndex(3));
    EXPECT_EQ(list.Find("b", b), nullptr);  // searches after the start only
    EXPECT_EQ(list.Find("B"), nullptr);     // case matters
    // With seven elements the last index is 6, so 7 is the first one past the end.
    EXPECT_EQ(list.FindIndex(7), nullptr);
    EXPECT_EQ(list.FindIndex(-1), nullptr);

    list.SetAt(b, "B");
    list.RemoveAt(d);
    EXPECT_EQ(list.RemoveHead(), "head");
    EXPECT_EQ(list.RemoveTail(), "tail");
    EXPECT_EQ(Forward(list), (Items{"a", "B", "c", "e"}));
    EXPECT_EQ(Backward(list), (Items{"e", "c", "B", "a"}));
    EXPECT_EQ(list.GetHead(), "a");
    EXPECT_EQ(list.GetTail(), "e");
}

TEST(CStringListTest, RemovingThePassedElementWhileIteratingIsSound) {
    // Each case removes the elements whose text is in `drop`.
    struct Case {
        Items items;
        Items drop;
        Items left;
    };
    const Case cases[] = {
        {{"1", "2", "3", "4"}, {"2", "4"}, {"1", "3"}},
        {{"1", "2", "3"}, {"1"}, {"2", "3"}},
        {{"1", "2", "3"}, {"3"}, {"1", "2"}},
        {{"1", "2", "3"}, {"1", "2", "3"}, {}},
        {{"1"}, {"1"}, {}},
    };
    for (const Case& c : cases) {
        CStringList list;
        for (const auto& item : c.items) list.AddTail(item.c_str());
        for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
            // GetNext overwrites pos, so the element's own position has to be saved before the
            // call.
            const POSITION current = pos;
            const CString& item = list.GetNext(pos);
            for (const auto& d : c.drop)
                if (item == d.c_str()) {
                    list.RemoveAt(current);
                    // Stops comparing at once, because item may refer to text that went away with
                    // the removed element.
                    break;
                }
        }
        EXPECT_EQ(Forward(list), c.left);
        EXPECT_EQ(Backward(list), c.left.empty() ? Items{} : Items(c.left.rbegin(), c.left.rend()));
        EXPECT_EQ(list.GetCount(), static_cast<INT_PTR>(c.left.size()));
        EXPECT_EQ(list.IsEmpty(), c.left.empty());
    }
}

TEST(CStringListTest, AsksForNoElementThatIsNotThere) {
    CStringList list;
    EXPECT_THROW(list.GetHead(), std::out_of_range);
    EXPECT_THROW(list.RemoveTail(), std::out_of_range);
    // GetNext moves the position it is given, so it needs a variable rather than a literal null.
    POSITION none = nullptr;
    EXPECT_THROW(list.GetNext(none), std::out_of_range);
    EXPECT_THROW(list.RemoveAt(nullptr), std::out_of_range);
}

struct Item : CObject {
    explicit Item(int n) : number(n) {}
    int number;
};

// The items live on the stack, so a list that deleted its elements in RemoveAll would corrupt the
// test.
TEST(CObListTest, HoldsObjectsItDoesNotOwn) {
    Item one(1), two(2);
    CObList objects;
    objects.AddHead(&one);
    objects.AddHead(&two);
    // "two" was put in front of "one", which leaves "one" at the tail.
    EXPECT_EQ(objects.Find(&one), objects.GetTailPosition());
    // The list hands back CObject pointers; the cast holds because only Item objects were added.
    EXPECT_EQ(static_cast<Item*>(objects.GetHead())->number, 2);
    objects.RemoveAll();
    EXPECT_TRUE(objects.IsEmpty());
    EXPECT_EQ(one.number, 1);

    CPtrList pointers;
    pointers.AddTail(&one);
    CPtrList more;
    more.AddTail(&two);
    pointers.AddTail(&more);
    pointers.AddHead(&more);
    // One element goes in on each side of &one, which makes three and leaves &one at index 1.
    EXPECT_EQ(pointers.GetCount(), 3);
    EXPECT_EQ(pointers.GetAt(pointers.FindIndex(1)), &one);
}

std::map<std::string, std::string> Contents(const CMapStringToString& map) {
    // The sorted copy makes the comparison independent of the order in which the map yields its
    // keys.
    std::map<std::string, std::string> contents;
    CString key, value;
    for (POSITION pos = map.GetStartPosition(); pos != nullptr;) {
        map.GetNextAssoc(pos, key, value);
        contents[key.str()] = value.str();
    }
    return contents;
}

TEST(CMapStringToStringTest, LooksUpSetsAndRemovesWithCase) {
    CMapStringToString map(10);
    map.SetAt("CMD", "SendCall");
    map.SetAt("cmd", "lower");
    map["TARGET"] = "sip:1001";
    map.SetAt("CMD", "Display");  // the last value stays
    CString value = "untouched";
    EXPECT_TRUE(map.Lookup("CMD", value));
    EXPECT_EQ(value, "Display");
    EXPECT_TRUE(map.Lookup("cmd", value));
    EXPECT_EQ(value, "lower");
    // Set back so that the failed lookup can be seen to leave the caller's variable unchanged.
    value = "untouched";
    EXPECT_FALSE(map.Lookup("Cmd", value));
    EXPECT_EQ(value, "untouched");
    // "CMD" was set twice but counts once; "cmd" and "TARGET" are the other two.
    EXPECT_EQ(map.GetCount(), 3);
    EXPECT_TRUE(map.RemoveKey("cmd"));
    EXPECT_FALSE(map.RemoveKey("cmd"));
    EXPECT_EQ(Contents(map),
              (std::map<std::string, std::string>{{"CMD", "Display"}, {"TARGET", "sip:1001"}}));
    map.RemoveAll();
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(map.GetStartPosition(), nullptr);
}

TEST(CMapStringToStringTest, RemovingThePassedKeyWhileIteratingIsSound) {
    CMapStringToString map;
    for (const char* key : {"A", "B", "C", "D", "E"}) map.SetAt(key, key);
    CString key, value;
    int seen = 0;
    for (POSITION pos = map.GetStartPosition(); pos != nullptr;) {
        map.GetNextAssoc(pos, key, value);
        ++seen;
        // "C" stays, so the walk has to get past both removed keys and a kept one.
        if (key != "C") {
            EXPECT_TRUE(map.RemoveKey(key));
        }
    }
    // Five steps for five keys: removing the passed key neither skips another nor brings one round
    // twice.
    EXPECT_EQ(seen, 5);
    EXPECT_EQ(Contents(map), (std::map<std::string, std::string>{{"C", "C"}}));
}

TEST(CMapStringToObTest, MapsNamesToObjects) {
    Item section(7);
    CMapStringToOb sections(10);
    sections.SetAt("KUV", &section);
    CObject* found = nullptr;
    EXPECT_TRUE(sections.Lookup("KUV", found));
    EXPECT_EQ(found, &section);
    CMapStringToPtr pointers;
    // Starts non-null, so a failed lookup that cleared the variable would be noticed.
    void* none = &section;
    EXPECT_FALSE(pointers.Lookup("KUV", none));
    EXPECT_EQ(none, &section);
}

std::vector<std::string> ArrayItems(const CStringArray& array) {
    std::vector<std::string> items;
    for (INT_PTR i = 0; i < array.GetSize(); ++i) items.push_back(array[i].str());
    return items;
}

TEST(CStringArrayTest, GrowsInsertsAndRemoves) {
    CStringArray array;
    EXPECT_EQ(array.Add("a"), 0);
    EXPECT_EQ(array.Add(CString("c")), 1);
    array.InsertAt(1, "b");
    // The array holds three strings here, so indexes 3 and 4 are filled with empty ones before "f"
    // lands at 5.
    array.InsertAt(5, "f");  // grows up to the index first
    EXPECT_EQ(ArrayItems(array), (Items{"a", "b", "c", "", "", "f"}));
    array.RemoveAt(3, 2);
    array.SetAt(0, "A");
    array[1] = "B";
    EXPECT_EQ(ArrayItems(array), (Items{"A", "B", "c", "f"}));
    EXPECT_EQ(array.GetUpperBound(), 3);
    EXPECT_THROW(array.GetAt(4), std::out_of_range);
    // Index 3 exists, but two elements from there would reach past the size of 4, so the call
    // throws instead of removing just one.
    EXPECT_THROW(array.RemoveAt(3, 2), std::out_of_range);
    EXPECT_THROW(array.SetAt(-1, "x"), std::out_of_range);
    CStringArray copy;
    copy.Copy(array);
    // Append returns the index of the first added element, which is the old size of 4.
    EXPECT_EQ(copy.Append(array), 4);
    EXPECT_EQ(copy.GetSize(), 8);
    array.SetSize(1);
    EXPECT_EQ(ArrayItems(array), (Items{"A"}));
    array.RemoveAll();
    EXPECT_TRUE(array.IsEmpty());
}

}  // namespace
