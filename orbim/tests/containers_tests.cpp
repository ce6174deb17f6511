// The value containers: creation, resizing, element access and copy rules.

#include <gtest/gtest.h>

#include <vector>

#include "orbim/orbim.h"

using namespace Orbim;

namespace {

// Checks the value containers through their public calls: filling, resizing, element widths and
// byte order, plane layout, and copies that must not share storage. Bytes turns a CData buffer
// into a vector, so one comparison covers both length and content. Every test builds its own
// containers, so the tests pass no state to one another and can run in any order.
std::vector<unsigned char> Bytes(const CData& data)
{
    return std::vector<unsigned char>(data.GetpData(), data.GetpData() + data.GetByteSize());
}

TEST(CDataTest, ChangeNumberKeepsLeadingBytesAndZeroFillsGrowth)
{
    CData data;
    data.Create(3, 7);
    // Shrinking discards the cut bytes for good: {7, 7, 7} becomes {7}, and growing back to three
    // gives {7, 0, 0}, not the old sevens.
    data.ChangeNumber(1);
    EXPECT_EQ(data.GetByteSize(), 1u);
    data.ChangeNumber(3);
    EXPECT_EQ(Bytes(data), (std::vector<unsigned char>{7, 0, 0}));
    EXPECT_TRUE(data.IsAvailable());
}

TEST(CDataTest, ChangeNumberLeavesTheAvailableFlag)
{
    CData data;
    // ChangeNumber alone gives the array two zero bytes but does not mark it available, so
    // IsAvailable cannot be used to tell whether a buffer exists.
    data.ChangeNumber(2);
    EXPECT_FALSE(data.IsAvailable());
    EXPECT_EQ(Bytes(data), (std::vector<unsigned char>{0, 0}));
}

TEST(CDataTest, EmptyArrayAssignsAsUnavailableButCopyConstructsAsAvailable)
{
    CData empty;
    empty.Create(0, 0);
    ASSERT_TRUE(empty.IsAvailable());

    CData target;
    target.Create(4, 1);
    // Assigning from an empty but available array drops the target's four bytes and its flag as
    // well. The copy constructor below carries the flag over, so the two ways of copying are not
    // interchangeable for empty arrays.
    target = empty;
    EXPECT_FALSE(target.IsAvailable());
    EXPECT_EQ(target.GetByteSize(), 0u);

    const CData copy(empty);
    EXPECT_TRUE(copy.IsAvailable());
    EXPECT_EQ(copy.GetByteSize(), 0u);
    EXPECT_EQ(copy.GetpData(), nullptr);
}

TEST(CDataTest, CopiesAreDeepAndSelfAssignmentKeepsData)
{
    CData data;
    data.Create(2, 9);
    CData copy(data);
    CData assigned;
    assigned = data;
    // Written after both copies were made: a shared buffer would show 1 in them instead of 9.
    data[0] = 1;
    EXPECT_EQ(copy[0], 9);
    EXPECT_EQ(assigned[0], 9);
    CData& self = data;
    // An assignment that freed its buffer before reading the source would lose {1, 9} here.
    data = self;
    EXPECT_EQ(Bytes(data), (std::vector<unsigned char>{1, 9}));
}

TEST(CDataTest, SelectionSortOrderKeepsEarliestOfEqualBytes)
{
    CData data;
    data.Create(3, 0);
    data[0] = 5;
    data[1] = 3;
    data[2] = 5;
    unsigned int companion[] = {10, 11, 12};
    // Both bounds are inclusive. Step 0 keeps the 5 at index 0 because the equal 5 at index 2 is
    // not strictly greater; step 1 exchanges 3 with that later 5. The companion follows the same
    // exchanges, giving {10, 12, 11}.
    data.QuickSortTopDown(companion, 0, 2, true);
    EXPECT_EQ(Bytes(data), (std::vector<unsigned char>{5, 5, 3}));
    EXPECT_EQ(std::vector<unsigned int>(companion, companion + 3),
              (std::vector<unsigned int>{10, 12, 11}));
}

// One fill value at one element width. At width 1 the second buffer byte already belongs to
// element 1, so byte1 repeats byte0; at wider elements it is the second-lowest byte of element 0.
struct ByteDataCase {
    unsigned char width;
    unsigned int value;
    unsigned int expected;       // GetValue of every element
    unsigned char byte0, byte1;  // the first two buffer bytes
};

TEST(CByteDataTest, CreateFillsEveryElementAtItsWidth)
{
    const ByteDataCase cases[] = {
        {1, 0x105, 0x05, 0x05, 0x05},
        {2, 0x105, 0x105, 0x05, 0x01},
        {2, 0x12345, 0x2345, 0x45, 0x23},
        {4, 0x12345678, 0x12345678, 0x78, 0x56},
        {4, 0, 0, 0, 0},
    };
    for (const ByteDataCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << int(c.width) << " value " << c.value);
        CByteData data;
        data.Create(c.width, 3, c.value);
        EXPECT_EQ(data.GetNumber(), 3u);
        EXPECT_EQ(data.GetByteCount(), c.width);
        for (unsigned int i = 0; i < 3; ++i) {
            // A nonzero start shows whether GetValue sets the whole integer: if only the low byte
            // were written at width 1, the result would be 0xDE05 instead of 0x05.
            unsigned int value = 0xDEAD;
            data.GetValue(&value, i);
            EXPECT_EQ(value, c.expected);
        }
        EXPECT_EQ(data[0], c.byte0);
        EXPECT_EQ(data[1], c.byte1);
    }
}

TEST(CByteDataTest, SetValueStoresLittleEndianAndIgnoresOddWidths)
{
    CByteData data;
    data.Create(2, 2, 0);
    // Element 1 of a two-byte array occupies bytes 2 and 3. 0xABCDE is cut to 0xBCDE and stored
    // low byte first.
    data.SetValue(0xABCDE, 1);
    EXPECT_EQ(data[2], 0xDE);
    EXPECT_EQ(data[3], 0xBC);

    CByteData odd;
    // Width 3 still records two elements, but SetValue and GetValue do nothing with it, so the
    // caller's variable keeps its 77.
    odd.Create(3, 2, 5);
    unsigned int value = 77;
    odd.SetValue(9, 0);
    odd.GetValue(&value, 0);
    EXPECT_EQ(value, 77u);
    EXPECT_EQ(odd.GetNumber(), 2u);
}

TEST(CByteDataTest, ClearAndCopy)
{
    CByteData data;
    data.Create(4, 2, 0x01020304);
    CByteData copy(data);
    data.Clear();
    EXPECT_FALSE(data.IsAvailable());
    EXPECT_EQ(data.GetNumber(), 0u);
    EXPECT_EQ(data.GetByteCount(), 0);
    unsigned int value = 0;
    copy.GetValue(&value, 1);
    EXPECT_EQ(value, 0x01020304u);
    EXPECT_TRUE(copy.IsAvailable());
}

TEST(ImageTest, PlanesAreRowMajor)
{
    CDirectColorImage direct;
    direct.Create(3, 2, 1, 2, 3);
    // The arguments are the colour, then x, then y. With width 3 the index is y * 3 + x = 1 * 3 +
    // 2 = 5.
    direct.SetValue(10, 20, 30, 2, 1);
    EXPECT_EQ(direct.GetRedChannel()[5], 10);
    EXPECT_EQ(direct.GetGreenChannel()[5], 20);
    EXPECT_EQ(direct.GetBlueChannel()[0], 3);
    unsigned char r, g, b;
    direct.GetValue(&r, &g, &b, 0, 1);
    EXPECT_EQ(r, 1);

    CAlphaImage alpha;
    alpha.Create(3, 2, 255);
    alpha.SetValue(0, 1, 1);
    EXPECT_EQ(alpha.GetAlphaChannel()[4], 0);

    CColorIndexImage indexes;
    indexes.Create(3, 2);
    indexes.SetValue(7, 0, 1);
    unsigned char index;
    indexes.GetValue(&index, 0, 1);
    EXPECT_EQ(index, 7);
    EXPECT_EQ(indexes.GetColorIndexData()[3], 7);
}

TEST(ImageTest, NumberOfAMegapixelIndexImageIsComputedIn32Bits)
{
    CColorIndexImage indexes;
    indexes.Create(1024, 1024);
    // 1024 * 1024 is 2^20; a product cut to 16 bits would be 0.
    EXPECT_EQ(indexes.GetNumber(), 1048576u);
}

TEST(ImageTest, ClearAndDeepCopy)
{
    CAlphaImage alpha;
    alpha.Create(2, 2, 9);
    CAlphaImage copy;
    copy = alpha;
    alpha.SetValue(1, 0, 0);
    // The source is changed first and cleared afterwards, so the copy's 9 shows that neither step
    // reaches its plane.
    alpha.Clear();
    EXPECT_FALSE(alpha.IsAvailable());
    EXPECT_EQ(alpha.GetWidth(), 0);
    EXPECT_EQ(alpha.GetAlphaChannel().GetByteSize(), 0u);
    unsigned char value;
    copy.GetValue(&value, 0, 0);
    EXPECT_EQ(value, 9);
    EXPECT_TRUE(copy.IsAvailable());

    CDirectColorImage direct;
    direct.Create(1, 1, 4, 5, 6);
    const CDirectColorImage directCopy(direct);
    direct.Clear();
    unsigned char r, g, b;
    directCopy.GetValue(&r, &g, &b, 0, 0);
    EXPECT_EQ(b, 6);
}

}  // namespace
