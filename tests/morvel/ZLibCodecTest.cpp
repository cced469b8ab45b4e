#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <zlib.h>

#include "Sanitizers.h"
#include "zlib/ZLibCodec.h"

using namespace morvel;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The library's byte buffers allocate with malloc; this test links with
// --wrap=malloc to see the largest block the codec asks for.
static size_t _largestMallocRequest = 0;
extern "C" void *__real_malloc(size_t size);
extern "C" void *__wrap_malloc(size_t size)
{
  if (size > _largestMallocRequest) _largestMallocRequest = size;
  return __real_malloc(size);
}

// zlib allocates with the C library's malloc from its own shared library,
// out of the reach of --wrap; a malloc of this program's own stands in front
// of every caller and fails the one request of zlib's that a test names.
// The sanitizers bring their own allocator, so the test that needs this one
// is skipped under them.
#if !defined(ORBEL_ADDRESS_SANITIZER) && !defined(__SANITIZE_THREAD__)
#define ZLIB_ALLOCATIONS_CAN_FAIL 1
#include <dlfcn.h>

#include <cstring>

extern "C" void *__libc_malloc(size_t size);

static bool _watchingZlib = false;
static long _numZlibRequests = 0;
static long _failingZlibRequest = -1;
// While counting, every request, and zlib's apart.
static bool _countingRequests = false;
static long _numRequests = 0;
static size_t _numRequestedBytes = 0;

static bool CalledFromZlib(const void *returnAddress)
{
  Dl_info caller;
  return (dladdr(returnAddress, &caller) != 0) && (caller.dli_fname != nullptr) &&
         (strstr(caller.dli_fname, "libz.so") != nullptr);
}

extern "C" void *malloc(size_t size) noexcept
{
  if (_watchingZlib || _countingRequests) {
    const bool fromZlib = CalledFromZlib(__builtin_return_address(0));
    if (_countingRequests) {
      _numRequests++;
      _numRequestedBytes += size;
      if (fromZlib) _numZlibRequests++;
    } else if (fromZlib && (_numZlibRequests++ == _failingZlibRequest)) {
      return nullptr;
    }
  }
  return __libc_malloc(size);
}
#endif

namespace {

typedef std::vector<uint8> Bytes;

Bytes ToBytes(const ConstByteBufferRef &buffer)
{
  if (buffer.IsNull() || (buffer->GetNumBytes() == 0)) return Bytes();
  return Bytes(buffer->GetBuffer(), buffer->GetBuffer() + buffer->GetNumBytes());
}

// Bytes that compress well (a repeating text) or not at all (noise).
Bytes TextBytes(uint32 numBytes)
{
  static const char text[] = "The quick brown fox jumps over the lazy dog. ";
  Bytes ret(numBytes);
  for (uint32 i = 0; i < numBytes; i++) ret[i] = static_cast<uint8>(text[i % (sizeof(text) - 1)]);
  return ret;
}

Bytes NoiseBytes(uint32 numBytes, uint32 seed)
{
  Bytes ret(numBytes);
  for (uint8 &b : ret) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8>(seed >> 24);
  }
  return ret;
}

Bytes HandWrittenPayload()
{
  Bytes ret;
  for (uint8 i = 0; i < 63; i++) ret.push_back(static_cast<uint8>('A' + (i % 26)));
  return ret;
}

// A block written by hand: independent magic, size 63; the zlib header
// 78 01; one stored block of the 63 payload bytes (type 00, LEN 003F, NLEN
// FFC0); then the empty stored block of a sync flush.
Bytes HandWrittenBlock(bool independent)
{
  Bytes ret = {independent ? uint8(0x63) : uint8(0x62), 0x69, 0x6C, 0x7A, 0x3F, 0x00, 0x00, 0x00,
               0x78, 0x01, 0x00, 0x3F, 0x00, 0xC0, 0xFF};
  const Bytes payload = HandWrittenPayload();
  ret.insert(ret.end(), payload.begin(), payload.end());
  const uint8 syncFlush[] = {0x00, 0x00, 0x00, 0xFF, 0xFF};
  ret.insert(ret.end(), syncFlush, syncFlush + sizeof(syncFlush));
  return ret;
}

// The codec's results as plain bytes; null and empty both give none.
Bytes Inflate(ZLibCodec &codec, const Bytes &block)
{
  return ToBytes(codec.Inflate(block.data(), static_cast<uint32>(block.size())));
}

Bytes Deflate(ZLibCodec &codec, const Bytes &raw, bool independent, uint32 front = 0, uint32 back = 0)
{
  const uint8 *bytes = raw.empty() ? reinterpret_cast<const uint8 *>("") : raw.data();
  return ToBytes(codec.Deflate(bytes, static_cast<uint32>(raw.size()), independent, front, back));
}

uint32 ReadUint32LE(const uint8 *bytes)
{
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32>(bytes[3]) << 24);
}

}  // namespace

TEST(ZLibCodecTest, LevelIsClamped)
{
  struct Case { int32 asked; int32 expected; };
  const Case cases[] = {{-3, 0}, {0, 0}, {6, 6}, {9, 9}, {12, 9}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.asked);
    EXPECT_EQ(c.expected, ZLibCodec(c.asked).GetCompressionLevel());
  }
}

TEST(ZLibCodecTest, IndependentBlocksRoundTrip)
{
  struct Case { const char *name; Bytes raw; };
  const Case cases[] = {
    {"empty", Bytes()},
    {"one byte", Bytes(1, 0x5A)},
    {"text", TextBytes(5000)},
    {"noise", NoiseBytes(70000, 1)},  // incompressible, and more than one stored block long
  };
  for (const int32 level : {0, 1, 6, 9}) {
    ZLibCodec writer(level);
    ZLibCodec reader(6);
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << " at level " << level);
      const Bytes block = Deflate(writer, c.raw, true);
      ASSERT_GE(block.size(), 8u);
      EXPECT_EQ(0x7A6C6963u, ReadUint32LE(block.data()));
      EXPECT_EQ(c.raw.size(), ReadUint32LE(block.data() + 4));

      bool independent = false;
      EXPECT_EQ(static_cast<int32>(c.raw.size()),
                reader.GetInflatedSize(block.data(), static_cast<uint32>(block.size()), &independent));
      EXPECT_TRUE(independent);
      for (int repeat = 0; repeat < 2; repeat++) {  // an independent block inflates again and again
        const ConstByteBufferRef inflated = reader.Inflate(block.data(), static_cast<uint32>(block.size()));
        ASSERT_FALSE(inflated.IsNull());  // an empty block too
        EXPECT_EQ(c.raw, ToBytes(inflated));
      }
    }
  }
}

TEST(ZLibCodecTest, DependentBlocksInflateInOrderOnAFreshCodec)
{
  // The empty first block holds only the stream header.
  const Bytes parts[] = {Bytes(), NoiseBytes(3000, 3), TextBytes(1000), NoiseBytes(500, 7), NoiseBytes(3000, 3)};
  ZLibCodec writer(6);
  std::vector<Bytes> blocks;
  for (const Bytes &part : parts) {
    blocks.push_back(Deflate(writer, part, false));
    ASSERT_GE(blocks.back().size(), 8u);
    ASSERT_EQ(0x7A6C6962u, ReadUint32LE(blocks.back().data()));
  }
  // Later blocks refer back to earlier ones: repeated noise costs little.
  EXPECT_LT(blocks[4].size(), blocks[1].size() / 4);

  ZLibCodec reader(6);
  for (size_t i = 0; i < blocks.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(parts[i], Inflate(reader, blocks[i]));
  }

  // Out of order, the stream does not fit together.
  ZLibCodec outOfOrder(6);
  EXPECT_TRUE(outOfOrder.Inflate(blocks[2].data(), static_cast<uint32>(blocks[2].size())).IsNull());

  // An independent block starts the stream over, on both sides.
  const Bytes again = TextBytes(3000);
  const Bytes fresh = Deflate(writer, again, true);
  const Bytes next = Deflate(writer, again, false);
  EXPECT_EQ(again, Inflate(outOfOrder, fresh));
  EXPECT_EQ(again, Inflate(outOfOrder, next));
}

TEST(ZLibCodecTest, DeflateReservesFrontAndBackBytes)
{
  const Bytes raw = TextBytes(2000);
  ZLibCodec codec(6);
  const Bytes plain = Deflate(codec, raw, true);
  const Bytes framed = Deflate(codec, raw, true, 4, 2);

  ASSERT_EQ(4 + plain.size() + 2, framed.size());
  EXPECT_EQ(0x7A6C6963u, ReadUint32LE(framed.data() + 4));
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), framed.begin() + 4));
  EXPECT_EQ(raw, Inflate(codec, Bytes(framed.begin() + 4, framed.end() - 2)));
}

TEST(ZLibCodecTest, HandWrittenBlock)
{
  const Bytes independent = HandWrittenBlock(true);
  ZLibCodec codec(6);
  for (int repeat = 0; repeat < 3; repeat++) {
    SCOPED_TRACE(repeat);
    EXPECT_EQ(HandWrittenPayload(), Inflate(codec, independent));
  }

  // The same data as a dependent block opens a fresh codec's stream; a second
  // time it would continue that stream with another stream header.
  const Bytes dependent = HandWrittenBlock(false);
  ZLibCodec fresh(6);
  EXPECT_EQ(HandWrittenPayload(), Inflate(fresh, dependent));
  EXPECT_TRUE(fresh.Inflate(dependent.data(), static_cast<uint32>(dependent.size())).IsNull());
  // The failed stream does not spoil the codec: an independent block resets it.
  EXPECT_EQ(HandWrittenPayload(), Inflate(fresh, independent));
}

TEST(ZLibCodecTest, RefusesMalformedBlocks)
{
  const Bytes good = HandWrittenBlock(true);
  Bytes otherMagic = good;
  otherMagic[0] = 0x64;
  Bytes topBitSize = good;
  topBitSize[7] = 0x80;
  Bytes dataEndsEarly = good;  // the stored block holds 62 of its 63 bytes
  dataEndsEarly.resize(15 + 62);
  Bytes sizeAboveData = good;
  sizeAboveData[4] = 0x40;  // 64 over 63 bytes
  ZLibCodec writer(6);
  Bytes thousandOver999 = Deflate(writer, TextBytes(999), true);
  thousandOver999[4] = 0xE8;  // 1000
  thousandOver999[5] = 0x03;

  struct Case { const char *name; const uint8 *bytes; uint32 numBytes; int32 size; };
  const Case cases[] = {
    {"seven bytes", good.data(), 7, -1},
    {"null", nullptr, 100, -1},
    {"another magic", otherMagic.data(), static_cast<uint32>(otherMagic.size()), -1},
    {"size with the top bit set", topBitSize.data(), static_cast<uint32>(topBitSize.size()),
     static_cast<int32>(0x8000003F)},
    {"data ends early", dataEndsEarly.data(), static_cast<uint32>(dataEndsEarly.size()), 63},
    {"size above the data", sizeAboveData.data(), static_cast<uint32>(sizeAboveData.size()), 64},
    {"1000 over 999 bytes", thousandOver999.data(), static_cast<uint32>(thousandOver999.size()), 1000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ZLibCodec codec(6);
    bool independent = false;
    EXPECT_EQ(c.size, codec.GetInflatedSize(c.bytes, c.numBytes, &independent));
    EXPECT_EQ(c.size != -1, independent);
    EXPECT_TRUE(codec.Inflate(c.bytes, c.numBytes).IsNull());
  }
}

TEST(ZLibCodecTest, SizeBeyondDeflatesLargestRatioIsRefusedBeforeAllocating)
{
  // Eight header bytes and two of stream cannot inflate to more than 2064.
  const Bytes hugeSize = {0x63, 0x69, 0x6C, 0x7A, 0xFF, 0xFF, 0xFF, 0x7F, 0x78, 0x01};
  const Bytes largestAllowed = {0x63, 0x69, 0x6C, 0x7A, 0x10, 0x08, 0x00, 0x00, 0x78, 0x01};
  ZLibCodec codec(6);

  _largestMallocRequest = 0;
  EXPECT_TRUE(codec.Inflate(hugeSize.data(), static_cast<uint32>(hugeSize.size())).IsNull());
  EXPECT_LT(_largestMallocRequest, 1000000u);

  _largestMallocRequest = 0;
  EXPECT_TRUE(codec.Inflate(largestAllowed.data(), static_cast<uint32>(largestAllowed.size())).IsNull());
  EXPECT_EQ(2064u, _largestMallocRequest);  // taken at its word, then short of data

  // A real block near that ratio is not refused.
  ZLibCodec writer(9);
  const Bytes zeros(1 << 20, 0);
  EXPECT_EQ(zeros, Inflate(codec, Deflate(writer, zeros, true)));
}

TEST(ZLibCodecTest, InputBeyondTheSizeIsIgnored)
{
  const Bytes text = TextBytes(1000);
  ZLibCodec codec(6);
  Bytes block = Deflate(codec, text, true);
  block[4] = 0xF4;  // 500
  block[5] = 0x01;
  EXPECT_EQ(Bytes(text.begin(), text.begin() + 500), Inflate(codec, block));
}

// A file may hold more than its block: once the size is made, the bytes
// after the stream are never decoded, whatever they are, and a dependent
// block still continues its stream after them.
TEST(ZLibCodecTest, BytesAfterTheStreamAreIgnored)
{
  const std::string text = "END OF PROJECT\n";
  const Bytes trailers[] = {Bytes(512, 0), Bytes(text.begin(), text.end()), Bytes(4, 0xFF)};
  // The empty payload first: it opens the dependent stream.
  const Bytes payloads[] = {Bytes(), HandWrittenPayload(), TextBytes(5000), NoiseBytes(70000, 5), TextBytes(3)};
  for (const Bytes &trailer : trailers) {
    SCOPED_TRACE(trailer.size());
    const auto inflated = [&trailer](ZLibCodec &codec, Bytes block) {
      block.insert(block.end(), trailer.begin(), trailer.end());
      const ConstByteBufferRef bytes = codec.Inflate(block.data(), static_cast<uint32>(block.size()));
      return bytes.IsNull() ? Bytes(1, 0xEE) : ToBytes(bytes);  // a byte no payload here ends with alone
    };
    ZLibCodec codec(6);
    EXPECT_EQ(HandWrittenPayload(), inflated(codec, HandWrittenBlock(true)));

    ZLibCodec writer(6), chainWriter(6), chainReader(6);
    for (const Bytes &payload : payloads) {
      SCOPED_TRACE(payload.size());
      EXPECT_EQ(payload, inflated(codec, Deflate(writer, payload, true)));
      EXPECT_EQ(payload, inflated(chainReader, Deflate(chainWriter, payload, false)));
    }
  }
}

namespace {

// A block written straight through zlib: the payload goes in with the first
// flush, the later flushes add only what they end the block with (Z_FINISH
// the final block and the checksum). kMarker adds, by hand, one more empty
// stored block after a sync flush (zlib itself writes none for a repeated
// flush).
const int kMarker = -1;

Bytes BlockThroughZlib(z_stream &deflater, const Bytes &payload, const std::vector<int> &flushes, bool independent)
{
  Bytes ret = {independent ? uint8(0x63) : uint8(0x62), 0x69, 0x6C, 0x7A};
  for (int i = 0; i < 4; i++) ret.push_back(static_cast<uint8>(payload.size() >> (8 * i)));
  Bytes out(deflateBound(&deflater, static_cast<uLong>(payload.size())) + 64);
  deflater.next_in = const_cast<Bytef *>(payload.data());
  deflater.avail_in = static_cast<uInt>(payload.size());
  for (const int flush : flushes) {
    if (flush == kMarker) {
      const uint8 marker[] = {0x00, 0x00, 0x00, 0xFF, 0xFF};
      ret.insert(ret.end(), marker, marker + sizeof(marker));
      continue;
    }
    deflater.next_out = out.data();
    deflater.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ((flush == Z_FINISH) ? Z_STREAM_END : Z_OK, deflate(&deflater, flush));
    ret.insert(ret.end(), out.data(), deflater.next_out);
  }
  return ret;
}

}  // namespace

// However a block's flush ends it, the next dependent block continues the
// stream on the same codec.
TEST(ZLibCodecTest, DependentBlockAfterEachKindOfFlush)
{
  struct Case { const char *name; std::vector<int> flushes; };
  const Case cases[] = {
    {"sync", {Z_SYNC_FLUSH}},
    {"partial then sync", {Z_PARTIAL_FLUSH, Z_SYNC_FLUSH}},
    {"full", {Z_FULL_FLUSH}},
    {"sync twice", {Z_SYNC_FLUSH, kMarker}},
  };
  // Text ends in a compressed block, noise in a stored one.
  const Bytes firsts[] = {TextBytes(1000), NoiseBytes(3000, 11), Bytes(1, 0x5A)};
  const Bytes second = TextBytes(700);
  for (const Case &c : cases) {
    for (const Bytes &first : firsts) {
      SCOPED_TRACE(testing::Message() << c.name << ", first block of " << first.size() << " bytes");
      z_stream deflater{};
      ASSERT_EQ(Z_OK, deflateInit(&deflater, 6));
      const Bytes block0 = BlockThroughZlib(deflater, first, c.flushes, true);
      const Bytes block1 = BlockThroughZlib(deflater, second, {Z_SYNC_FLUSH}, false);
      const Bytes block2 = BlockThroughZlib(deflater, first, c.flushes, false);
      deflateEnd(&deflater);

      ZLibCodec codec(6);
      const ConstByteBufferRef inflated0 = codec.Inflate(block0.data(), static_cast<uint32>(block0.size()));
      ASSERT_FALSE(inflated0.IsNull());
      EXPECT_EQ(first, ToBytes(inflated0));
      EXPECT_EQ(second, Inflate(codec, block1));
      EXPECT_EQ(first, Inflate(codec, block2));
    }
  }
}

// A block whose stream is finished (final block and checksum, as compress2
// writes it) has its checksum checked, also with bytes after the trailer.
TEST(ZLibCodecTest, FinishedStreamHasItsChecksumChecked)
{
  const std::string stage = "Stage";
  const Bytes payloads[] = {Bytes(stage.begin(), stage.end()), TextBytes(5000), NoiseBytes(70000, 13)};
  for (const int level : {0, 6}) {
    for (const Bytes &payload : payloads) {
      SCOPED_TRACE(testing::Message() << payload.size() << " bytes at level " << level);
      uLongf numStreamBytes = compressBound(static_cast<uLong>(payload.size()));
      Bytes block = {0x63, 0x69, 0x6C, 0x7A};
      for (int i = 0; i < 4; i++) block.push_back(static_cast<uint8>(payload.size() >> (8 * i)));
      block.resize(8 + numStreamBytes);
      ASSERT_EQ(Z_OK, compress2(block.data() + 8, &numStreamBytes, payload.data(), static_cast<uLong>(payload.size()),
                                level));
      block.resize(8 + numStreamBytes);

      Bytes wrongChecksum = block;
      wrongChecksum[8 + numStreamBytes - 1] ^= 0x01;
      Bytes trailed = block;
      trailed.insert(trailed.end(), {'E', 'N', 'D', 0xFF, 0x00});
      ZLibCodec codec(6);
      EXPECT_EQ(payload, Inflate(codec, block));
      EXPECT_TRUE(codec.Inflate(wrongChecksum.data(), static_cast<uint32>(wrongChecksum.size())).IsNull());
      EXPECT_EQ(payload, Inflate(codec, trailed));
      if (level == 0) {  // a stored block: a payload byte changed decodes, but does not add up
        Bytes changedByte = block;
        changedByte[8 + 2 + 5 + payload.size() - 1] ^= 0x02;  // zlib header, stored header
        EXPECT_TRUE(codec.Inflate(changedByte.data(), static_cast<uint32>(changedByte.size())).IsNull());
      }
    }
  }
}

namespace {

Bytes FromHex(const char *hex)
{
  Bytes ret;
  for (; (hex[0] != '\0') && (hex[1] != '\0'); hex += 2) {
    ret.push_back(static_cast<uint8>(std::stoi(std::string(hex, 2), nullptr, 16)));
  }
  return ret;
}

// Inflates on the codec, and expects payload, or null when there is none;
// either way nothing is printed.
void ExpectInflates(ZLibCodec &codec, const Bytes &block, const Bytes *payload)
{
  CaptureStdout();
  const ConstByteBufferRef got = codec.Inflate(block.data(), static_cast<uint32>(block.size()));
  EXPECT_EQ("", GetCapturedStdout());
  if (payload == nullptr) {
    EXPECT_TRUE(got.IsNull()) << ToBytes(got).size() << " bytes";
  } else {
    ASSERT_FALSE(got.IsNull());
    EXPECT_EQ(*payload, ToBytes(got));
  }
}

}  // namespace

// However a stream finishes in a block (in its last data block, or in an
// empty final block after flushes that left it between blocks), it is taken
// to its checksum: intact it inflates, also with bytes after it; spoilt the
// block gives null. An empty payload is a stream that finishes in a size-0
// block.
TEST(ZLibCodecTest, EachWayOfFinishingHasItsChecksumChecked)
{
  struct Case { const char *name; std::vector<int> flushes; };
  const Case cases[] = {
    {"finish alone", {Z_FINISH}},
    {"finish after sync", {Z_SYNC_FLUSH, Z_FINISH}},
    {"finish after full", {Z_FULL_FLUSH, Z_FINISH}},
    {"finish after partial", {Z_PARTIAL_FLUSH, Z_FINISH}},
    {"finish after sync twice", {Z_SYNC_FLUSH, kMarker, Z_FINISH}},
  };
  const Bytes payloads[] = {Bytes(), Bytes(1, 'T'), TextBytes(1000), NoiseBytes(3000, 17)};
  const Bytes trailer = {'E', 'N', 'D', 0xFF, 0x00};
  ZLibCodec chainWriter(6);
  (void)Deflate(chainWriter, TextBytes(100), false);
  const Bytes more = Deflate(chainWriter, TextBytes(700), false);
  for (const Case &c : cases) {
    for (const int level : {0, 1, 6, 9}) {
      for (const Bytes &payload : payloads) {
        for (const bool independent : {true, false}) {
          SCOPED_TRACE(testing::Message() << c.name << ", " << payload.size() << " bytes at level " << level
                                          << (independent ? ", independent" : ", dependent"));
          z_stream deflater{};
          ASSERT_EQ(Z_OK, deflateInit(&deflater, level));
          const Bytes block = BlockThroughZlib(deflater, payload, c.flushes, independent);
          deflateEnd(&deflater);
          for (const bool spoilt : {false, true}) {
            for (const bool trailed : {false, true}) {
              SCOPED_TRACE(testing::Message() << (spoilt ? "spoilt checksum" : "intact")
                                              << (trailed ? ", bytes after it" : ""));
              Bytes bytes = block;
              if (spoilt) bytes.back() ^= 0x01;
              if (trailed) bytes.insert(bytes.end(), trailer.begin(), trailer.end());
              ZLibCodec codec(6);
              ExpectInflates(codec, bytes, spoilt ? nullptr : &payload);
              // A finished stream is over: a dependent block cannot go on with it.
              if (!spoilt) ExpectInflates(codec, more, nullptr);
            }
          }
        }
      }
    }
  }
}

// Streams written out by hand, each refused when zlib refuses it whole:
// what ends the stream is checked also after a flush and in an empty block,
// whose first deflate block belongs to it.
TEST(ZLibCodecTest, HandWrittenEmptyAndFinishedStreams)
{
  const Bytes empty, t(1, 'T');
  struct Case { const char *name; const char *stream; uint8 size; const Bytes *inflated; };
  const Case cases[] = {
    {"T, a sync marker, an empty final block, its checksum", "789c0a01000000ffff030000550055", 1, &t},
    {"the same, the checksum spoilt", "789c0a01000000ffff030000550054", 1, nullptr},
    {"T, a sync marker, a final block of an invalid code", "789c0a01000000ffff1b0300000000", 1, nullptr},
    {"T, a sync marker, bytes that are no block", "789c0a01000000ffffff00000000", 1, &t},
    {"an empty stream", "789c030000000001", 0, &empty},
    {"an empty stream, a wrong checksum", "789c030000000000", 0, nullptr},
    {"an empty stream, an invalid block type", "789cff0000000001", 0, nullptr},
    {"an empty stream, an invalid code", "789c1b0300000001", 0, nullptr},
    {"an empty block whose deflate block, not final, has an invalid code", "789c1a03000000ffff", 0, nullptr},
    {"an empty stream in a final stored block", "789c010000ffff00000001", 0, &empty},
    {"the same, a wrong checksum", "789c010000ffff00000002", 0, nullptr},
    {"a sync marker, then an empty final block", "789c000000ffff030000000001", 0, &empty},
    {"a sync marker, then an empty final block, a wrong checksum", "789c000000ffff030000000002", 0, nullptr},
  };
  for (const Case &c : cases) {
    for (const bool independent : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.name << (independent ? ", independent" : ", dependent"));
      const Bytes stream = FromHex(c.stream);
      Bytes block = {independent ? uint8(0x63) : uint8(0x62), 0x69, 0x6C, 0x7A, c.size, 0x00, 0x00, 0x00};
      block.insert(block.end(), stream.begin(), stream.end());
      ZLibCodec codec(6);
      ExpectInflates(codec, block, c.inflated);
      // Whatever the block left in the stream, an independent block starts over.
      const Bytes text = TextBytes(300);
      ExpectInflates(codec, Deflate(codec, text, true), &text);
    }
  }
}

#ifdef ZLIB_ALLOCATIONS_CAN_FAIL

namespace {

// What an operation printed when zlib's allocation number k failed, and
// whether zlib asked for that many.
struct FailedRun { std::string printed; bool failed; };

template <class Op>
FailedRun FailingZlibRequest(long k, Op op)
{
  _numZlibRequests = 0;
  _failingZlibRequest = k;
  CaptureStdout();
  _watchingZlib = true;
  op();
  _watchingZlib = false;
  return {GetCapturedStdout(), _numZlibRequests > k};
}

bool IsZlibReport(const std::string &printed)
{
  const std::string head = "ERROR--OUT OF MEMORY!  (zlib/ZLibCodec:";
  return (printed.compare(0, head.size(), head) == 0) && (printed.find('\n') == printed.size() - 1);
}

}  // namespace

#endif

// Each allocation zlib makes for the codec, failing, prints the library's
// out-of-memory report and fails what the codec was doing, as any failure
// of that stream does; a run in which none fails prints nothing.
TEST(ZLibCodecTest, ZlibOutOfMemoryIsReported)
{
#ifndef ZLIB_ALLOCATIONS_CAN_FAIL
  GTEST_SKIP() << "the sanitizer's allocator stands where the failing malloc would";
#else
  const Bytes text = TextBytes(3000);
  ZLibCodec writer(6);
  const Bytes block = Deflate(writer, text, true);
  // Bytes after the flush end other than a flush's empty blocks (here a
  // stored block of one more byte) are looked at on a copy of the stream.
  Bytes trailed = block;
  trailed.insert(trailed.end(), {0x00, 0x01, 0x00, 0xFE, 0xFF, 'A'});

  // Making a codec: the decompressor's state, then the compressor's; the
  // stream that failed stays unusable, the other works.
  long k = 0;
  for (;; k++) {
    SCOPED_TRACE(k);
    ZLibCodec *codec = nullptr;
    const FailedRun run = FailingZlibRequest(k, [&codec] { codec = new ZLibCodec(6); });
    const bool inflates = !codec->Inflate(block.data(), static_cast<uint32>(block.size())).IsNull();
    const bool deflates = !codec->Deflate(text.data(), static_cast<uint32>(text.size()), true).IsNull();
    delete codec;
    if (!run.failed) {
      EXPECT_EQ("", run.printed);
      EXPECT_TRUE(inflates && deflates);
      break;
    }
    EXPECT_TRUE(IsZlibReport(run.printed)) << run.printed;
    EXPECT_NE(inflates, deflates);
  }
  EXPECT_GE(k, 2) << "zlib allocates both streams through this program's malloc";

  // Inflating: the decompressor's window on its first output, and the copy
  // of the stream that looks at the bytes after the flush end. The next
  // independent block inflates.
  const Bytes *const inputs[] = {&block, &trailed};
  for (const Bytes *input : inputs) {
    for (k = 0;; k++) {
      SCOPED_TRACE(testing::Message() << k << ((input == &trailed) ? ", bytes after the flush end" : ""));
      ZLibCodec codec(6);
      ConstByteBufferRef inflated;
      const FailedRun run = FailingZlibRequest(
          k, [&codec, &inflated, input] { inflated = codec.Inflate(input->data(), static_cast<uint32>(input->size())); });
      if (!run.failed) {
        EXPECT_EQ("", run.printed);
        EXPECT_EQ(text, ToBytes(inflated));
        break;
      }
      EXPECT_TRUE(IsZlibReport(run.printed)) << run.printed;
      EXPECT_TRUE(inflated.IsNull());
      EXPECT_EQ(text, Inflate(codec, block));
    }
    EXPECT_GE(k, (input == &trailed) ? 2 : 1) << "zlib allocates through this program's malloc";
  }
#endif
}

// This codec's own blocks, and streams that one sync or full flush ends
// (also after a partial one), inflate on the codec's one decompressor: once
// it has made its window (on its first output), inflating asks for nothing
// but the result's bytes.
TEST(ZLibCodecTest, OwnBlocksAndStreamsOfOneFlushInflateWithoutAllocating)
{
#ifndef ZLIB_ALLOCATIONS_CAN_FAIL
  GTEST_SKIP() << "the sanitizer's allocator stands where the counting malloc would";
#else
  // Inflates the block and expects the payload, with no request of zlib's
  // meanwhile and no more bytes asked for than the result holds.
  const auto expectInflatesAlone = [](ZLibCodec &codec, const Bytes &block, const Bytes &payload) {
    _numRequests = _numZlibRequests = 0;
    _numRequestedBytes = 0;
    _countingRequests = true;
    const ConstByteBufferRef inflated = codec.Inflate(block.data(), static_cast<uint32>(block.size()));
    _countingRequests = false;
    EXPECT_EQ(payload, ToBytes(inflated));
    EXPECT_EQ(0, _numZlibRequests);
    EXPECT_LE(_numRequestedBytes, payload.size()) << _numRequests << " requests";
  };
  const Bytes payloads[] = {Bytes(1, 'a'), TextBytes(100), NoiseBytes(100, 3), TextBytes(1000), NoiseBytes(1000, 5),
                            Bytes(8000, 0),  TextBytes(70000), NoiseBytes(70000, 7)};
  const Bytes warmUp = TextBytes(300);

  ZLibCodec reader(6);
  {
    SCOPED_TRACE("the level-0 block of \"a\", as the codec writes it");
    const Bytes block = FromHex("63696c7a010000007801000100feff61000000ffff");
    ZLibCodec writer(0);
    ASSERT_EQ(block, Deflate(writer, Bytes(1, 'a'), true));
    (void)Inflate(reader, Deflate(writer, warmUp, true));
    expectInflatesAlone(reader, block, Bytes(1, 'a'));
  }
  for (int level = 0; level <= 9; level++) {
    SCOPED_TRACE(testing::Message() << "level " << level);
    ZLibCodec writer(level), chainWriter(level), chainReader(6);
    EXPECT_EQ(warmUp, Inflate(chainReader, Deflate(chainWriter, warmUp, false)));
    for (const Bytes &payload : payloads) {
      SCOPED_TRACE(testing::Message() << payload.size() << " bytes");
      expectInflatesAlone(reader, Deflate(writer, payload, true), payload);
      expectInflatesAlone(chainReader, Deflate(chainWriter, payload, false), payload);
    }
  }

  struct Flush { const char *name; std::vector<int> flushes; };
  const Flush flushes[] = {
    {"sync", {Z_SYNC_FLUSH}},
    {"full", {Z_FULL_FLUSH}},
    {"partial then sync", {Z_PARTIAL_FLUSH, Z_SYNC_FLUSH}},
  };
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  for (const Flush &flush : flushes) {
    for (const int level : {0, 1, 6, 9}) {
      for (const int strategy : strategies) {
        for (const Bytes &payload : payloads) {
          SCOPED_TRACE(testing::Message() << flush.name << ", level " << level << ", strategy " << strategy << ", "
                                          << payload.size() << " bytes");
          z_stream deflater{};
          ASSERT_EQ(Z_OK, deflateInit2(&deflater, level, Z_DEFLATED, 15, 8, strategy));
          const Bytes block = BlockThroughZlib(deflater, payload, flush.flushes, true);
          deflateEnd(&deflater);
          expectInflatesAlone(reader, block, payload);
        }
      }
    }
  }
#endif
}
