/*
 * Checks which bytes reach a fixed-size array through a stack of writers, and what happens to the
 * status code passed along with each write. Values enter at the virtual writer, go through the
 * data writer and end in the array writer, whose position tells how many bytes were taken. The
 * code is an in-out argument: at zero a full array can put its warning there, a value already
 * present is kept, and a negative one stops the write.
 */
#include "support/tArrayWriter.h"
#include "support/tDataWriter.h"
#include "support/tVirtualDataWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace
{
   using namespace nQVSRVR100;
   using tBytes = std::vector<uint8_t>;
   using tData = tDataWriter<tArrayWriter<unsigned char>>;

   // An array of `capacity` bytes (filled with 0xEE beyond what is written)
   // with the writer stack over it.
   struct tStack
   {
      // The spare bytes belong to the vector but not to the capacity given to the array writer, so
      // a write just past the end shows up as a lost 0xEE instead of hitting foreign memory.
      explicit tStack(uint32_t capacity, uint32_t spare = 4)
         : memory(capacity + spare, 0xEE), array(memory.data(), capacity), data(array), writer(data)
      {
      }
      tBytes written() const { return tBytes(memory.begin(), memory.begin() + array.position()); }

      // Members are initialised in the order declared here, and each later one is built on the one
      // before it, so this order must stay.
      tBytes memory;
      tArrayWriter<unsigned char> array;
      tData data;
      tVirtualDataWriter<tData> writer;
   };

   TEST(tDataWriter, writesBigEndianAndCutsAValueWhereTheArrayEnds)
   {
      tStack empty(8);
      int32_t code = 0;
      empty.writer.writeU32(258, code);
      EXPECT_EQ(empty.written(), (tBytes{0x00, 0x00, 0x01, 0x02}));
      EXPECT_EQ(empty.array.position(), 4u);
      EXPECT_EQ(code, 0);

      // Two bytes left: the two most significant bytes, and the warning.
      tStack tight(6);
      tight.writer.writeU32(0, code);
      tight.writer.writeU32(0x11223344, code);
      EXPECT_EQ(tight.written(), (tBytes{0, 0, 0, 0, 0x11, 0x22}));
      EXPECT_EQ(code, kWarningArrayFull);
      EXPECT_EQ(tight.memory[6], 0xEE) << "nothing beyond the capacity";

      // Later writes keep trying and keep the warning.
      tight.writer.writeU8(0x55, code);
      EXPECT_EQ(code, kWarningArrayFull);
      EXPECT_EQ(tight.array.position(), 6u);
   }

   TEST(tDataWriter, aFullArrayLeavesAnEarlierWarningOrErrorAsItWas)
   {
      for (const int32_t before : {17, -1})
      {
         tStack none(0);
         int32_t code = before;
         // With a capacity of zero not one byte fits, yet 17 is not replaced by the array's own
         // warning.
         none.writer.writeU16(0x1234, code);
         EXPECT_EQ(code, before);
      }
   }

   TEST(tDataWriter, aNegativeCodeStopsEveryWrite)
   {
      // The writes below would need 6 + 8 + 1 + 8 + 8 = 31 bytes, so 64 leaves ample room and a
      // position of 0 can only come from the negative code.
      tStack stack(64);
      int32_t code = -5;
      const uint8_t bytes[] = {1, 2};
      stack.writer.writeByteArray(bytes, 2, code);
      stack.writer.writeWideString(u"ab", 2, code);
      stack.writer.writeI8(1, code);
      stack.writer.writeU64(1, code);
      stack.writer.writeF64(1.0, code);
      EXPECT_EQ(stack.array.position(), 0u);
      EXPECT_EQ(code, -5);
   }

   // Every slot of the interface, and the bytes it writes.
   struct tSlotCase
   {
      const char* slot;
      // Takes the interface rather than the concrete writer, so each call goes through virtual
      // dispatch.
      std::function<void(nPAL::iDataWriter&, int32_t&)> write;
      tBytes expected;
   };

   TEST(tVirtualDataWriter, eachSlotWritesItsValueBigEndian)
   {
      const uint8_t bytes[] = {0xAB, 0xCD, 0xEF};
      // Floating-point values are expected as their IEEE 754 bits, high byte first: 1.0f is
      // 0x3F800000, and -2.0 is 0xC000000000000000.
      const std::vector<tSlotCase> cases = {
         {"byte array", [&](nPAL::iDataWriter& w, int32_t& c) { w.writeByteArray(bytes, 3, c); },
          {0, 0, 0, 3, 0xAB, 0xCD, 0xEF}},
         {"wide string", [](nPAL::iDataWriter& w, int32_t& c) { w.writeWideString(u"ab", 2, c); },
          {0, 0, 0, 2, 0, 0x61, 0, 0x62}},
         {"I8", [](nPAL::iDataWriter& w, int32_t& c) { w.writeI8(-2, c); }, {0xFE}},
         {"U8", [](nPAL::iDataWriter& w, int32_t& c) { w.writeU8(0xFE, c); }, {0xFE}},
         {"I16, low 16 bits", [](nPAL::iDataWriter& w, int32_t& c) { w.writeI16(0x7FFF1234, c); }, {0x12, 0x34}},
         {"U16, low 16 bits", [](nPAL::iDataWriter& w, int32_t& c) { w.writeU16(0xABCD1234u, c); }, {0x12, 0x34}},
         {"I32", [](nPAL::iDataWriter& w, int32_t& c) { w.writeI32(-2, c); }, {0xFF, 0xFF, 0xFF, 0xFE}},
         {"U32", [](nPAL::iDataWriter& w, int32_t& c) { w.writeU32(0x01020304u, c); }, {1, 2, 3, 4}},
         {"I64", [](nPAL::iDataWriter& w, int32_t& c) { w.writeI64(-2, c); },
          {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
         {"U64", [](nPAL::iDataWriter& w, int32_t& c) { w.writeU64(0x0102030405060708ull, c); },
          {1, 2, 3, 4, 5, 6, 7, 8}},
         {"F32", [](nPAL::iDataWriter& w, int32_t& c) { w.writeF32(1.0f, c); }, {0x3F, 0x80, 0, 0}},
         {"F64", [](nPAL::iDataWriter& w, int32_t& c) { w.writeF64(-2.0, c); }, {0xC0, 0, 0, 0, 0, 0, 0, 0}},
      };
      for (const tSlotCase& c : cases)
      {
         tStack stack(32);
         int32_t code = 0;
         c.write(stack.writer, code);
         EXPECT_EQ(stack.written(), c.expected) << c.slot;
         EXPECT_EQ(code, 0) << c.slot;
      }
   }

   TEST(tDataWriter, aByteArrayOrStringIsCutByteByByte)
   {
      tStack stack(6);
      int32_t code = 0;
      const uint8_t bytes[] = {9, 8, 7, 6};
      stack.writer.writeByteArray(bytes, 4, code);
      // The length in front still says 4 although only two of the bytes follow it: the prefix is
      // not corrected when the data is cut.
      EXPECT_EQ(stack.written(), (tBytes{0, 0, 0, 4, 9, 8}));
      EXPECT_EQ(code, kWarningArrayFull);

      // A 16-bit unit that does not fit whole keeps its high byte.
      tStack odd(7);
      // Without this reset the warning from the first half would still be in the code, and the
      // last check would pass even if the second write reported nothing.
      code = 0;
      odd.writer.writeWideString(u"ab", 2, code);
      EXPECT_EQ(odd.written(), (tBytes{0, 0, 0, 2, 0, 0x61, 0}));
      EXPECT_EQ(code, kWarningArrayFull);
   }
}
