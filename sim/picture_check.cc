/*
 * Tests a drawn picture's bytes in memory and answers with the first damage found, in words, or
 * with an empty string. For a PNG it walks the chunks in order, checks each CRC, keeps the IHDR
 * body and joins the IDAT bodies, and after IEND inflates the joined data to compare its size with
 * what the header implies. For an SVG it hands the whole text to expat, whose callbacks share one
 * small record.
 */
#include "sim/picture_check.h"

#include <expat.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace ladder::sim {
namespace {

constexpr std::array<unsigned char, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr size_t kLengthBytes = 4, kTypeBytes = 4, kCrcBytes = 4;
constexpr uint32_t kLongestChunk = 0x7fffffff;  // the largest length PNG allows
constexpr size_t kHeaderBytes = 13;
constexpr int kBitsPerByte = 8;

uint32_t BigEndian(std::string_view bytes, size_t at) {
  uint32_t value = 0;
  // The caller makes sure four bytes are there. The cast keeps a byte of 0x80 or more from being
  // sign-extended where char is signed; 00 00 01 02 gives 258.
  for (size_t i = 0; i < kLengthBytes; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// PNG's CRC covers a chunk's type and body but not its length, so the caller passes those two
// together.
uint32_t Crc(std::string_view bytes) {
  uLong crc = crc32(0, nullptr, 0);
  // zlib takes at most a uInt at a time; a chunk is at most 2^31 - 1 bytes.
  crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
  return static_cast<uint32_t>(crc);
}

// Samples per pixel of each PNG colour type; 0 for a type PNG does not have.
int Channels(int colourType) {
  switch (colourType) {
    case 0: return 1;  // grey
    case 2: return 3;  // RGB
    case 3: return 1;  // palette index
    case 4: return 2;  // grey and alpha
    case 6: return 4;  // RGB and alpha
    default: return 0;
  }
}

// The bytes a non-interlaced image inflates to: each row a filter byte and
// its samples; 0 when IHDR is no header this check can size.
uint64_t RawImageBytes(std::string_view header) {
  const uint64_t width = BigEndian(header, 0), height = BigEndian(header, 4);
  const int depth = static_cast<unsigned char>(header[8]), channels = Channels(static_cast<unsigned char>(header[9]));
  const bool interlaced = header[12] != 0;
  if (width == 0 || height == 0 || channels == 0 || depth == 0 || interlaced) return 0;
  const uint64_t rowBits = width * static_cast<uint64_t>(channels) * static_cast<uint64_t>(depth);
  // Rounds each row up to whole bytes: 10 palette pixels of depth 1 are 10 bits, (10 + 7) / 8 = 2
  // bytes, 3 with the filter byte.
  return height * (1 + (rowBits + kBitsPerByte - 1) / kBitsPerByte);
}

// Whether the image data inflates, to its end, to exactly `expected` bytes
// (any number when `expected` is 0: an interlaced image).
bool InflatesTo(const std::string& data, uint64_t expected) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  std::vector<unsigned char> out(1 << 16);
  uint64_t produced = 0;
  int result = Z_OK;
  // The output is only counted, so one buffer serves every turn. A stream cut short ends the loop
  // too: with no input left, inflate stops returning Z_OK without reaching Z_STREAM_END.
  while (result == Z_OK) {
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    result = inflate(&stream, Z_NO_FLUSH);
    produced += out.size() - stream.avail_out;
  }
  const bool whole = result == Z_STREAM_END && stream.avail_in == 0;
  inflateEnd(&stream);
  return whole && (expected == 0 || produced == expected);
}

}  // namespace

std::string PngDamage(std::string_view bytes) {
  if (bytes.size() < kPngSignature.size() || std::memcmp(bytes.data(), kPngSignature.data(), kPngSignature.size()) != 0) {
    return "no PNG signature";
  }
  std::string header, data;
  bool ended = false;
  for (size_t at = kPngSignature.size(); !ended;) {
    if (bytes.size() - at < kLengthBytes + kTypeBytes + kCrcBytes) return "cut short before its IEND chunk";
    const uint32_t length = BigEndian(bytes, at);
    if (length > kLongestChunk) return "a chunk longer than PNG allows";
    // The test above leaves at least 12 bytes, so this subtraction cannot wrap below zero.
    if (bytes.size() - at - kLengthBytes - kTypeBytes - kCrcBytes < length) return "cut short inside a chunk";
    const std::string_view typed = bytes.substr(at + kLengthBytes, kTypeBytes + length);
    const std::string_view type = typed.substr(0, kTypeBytes), body = typed.substr(kTypeBytes);
    if (Crc(typed) != BigEndian(bytes, at + kLengthBytes + kTypeBytes + length)) {
      return "the CRC of its " + std::string(type) + " chunk is wrong";
    }
    const bool first = at == kPngSignature.size();
    // Refuses both another chunk in first place and a second IHDR later, so `header` holds 13
    // bytes once the loop ends.
    if (first != (type == "IHDR")) return "IHDR is not its first chunk";
    if (type == "IHDR") {
      if (body.size() != kHeaderBytes) return "an IHDR chunk of the wrong length";
      header = body;
    }
    // One zlib stream may be split across IDAT chunks at any byte, so they are joined before
    // inflating.
    if (type == "IDAT") data += body;
    ended = type == "IEND";
    at += kLengthBytes + kTypeBytes + length + kCrcBytes;
    if (ended && at != bytes.size()) return "bytes after its IEND chunk";
  }
  if (data.empty()) return "no image data";
  // The size is tested first because InflatesTo narrows it to zlib's uInt.
  if (data.size() > std::numeric_limits<uInt>::max() || !InflatesTo(data, RawImageBytes(header))) {
    return "its image data is incomplete";
  }
  return "";
}

namespace {

struct SvgParse {
  int depth = 0;
  bool rootIsSvg = false;
};

void XMLCALL StartElement(void* user, const XML_Char* name, const XML_Char**) {
  SvgParse& parse = *static_cast<SvgParse*>(user);
  // Only the root is met at depth 0. Expat joins namespace and local name with '|', so a bare svg
  // and one in the SVG namespace both count.
  if (parse.depth++ == 0) parse.rootIsSvg = std::strcmp(name, "svg") == 0 || std::strcmp(name, "http://www.w3.org/2000/svg|svg") == 0;
}

void XMLCALL EndElement(void* user, const XML_Char*) { --static_cast<SvgParse*>(user)->depth; }

}  // namespace

std::string SvgDamage(std::string_view bytes) {
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return "larger than this check reads";
  XML_Parser parser = XML_ParserCreateNS(nullptr, '|');
  if (parser == nullptr) throw std::bad_alloc();
  SvgParse parse;
  XML_SetUserData(parser, &parse);
  XML_SetElementHandler(parser, StartElement, EndElement);
  std::string damage;
  // XML_TRUE marks the end of the input, so an element still open is an error.
  if (XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) != XML_STATUS_OK) {
    damage = std::string("not well-formed XML at line ") + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " +
             XML_ErrorString(XML_GetErrorCode(parser));
  } else if (!parse.rootIsSvg) {
    damage = "its root element is not <svg>";
  }
  XML_ParserFree(parser);
  return damage;
}

}  // namespace ladder::sim
