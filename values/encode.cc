#include "values/encode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "input/read_value_file.h"
#include "runtime/number_text.h"
#include "runtime/stop.h"

namespace ladder::values {
namespace {

constexpr int kLargestRecordExponent = 99;
// The reader builds 10^n by repeated multiplication, so exponents from 39 up
// overflow in either direction; smaller values move into the fraction digits.
constexpr int kSmallestRecordExponent = -38;

// d.ddd × 10^e with e below -38, as 0.00ddd × 10^-38 with fewer digits.
RoundedDecimal ShiftedIntoFraction(const ExactDecimal& value, int pointExponent) {
  for (;;) {
    const int shift = kSmallestRecordExponent - pointExponent;
    if (shift >= kSignificantDigits) return RoundToSignificant(ExactDecimal{}, kSignificantDigits);
    RoundedDecimal rounded = RoundToSignificant(value, kSignificantDigits - shift);
    if (rounded.pointExponent != pointExponent) {  // the rounding carried into a new digit
      pointExponent = rounded.pointExponent;
      if (pointExponent >= kSmallestRecordExponent) return RoundToSignificant(value, kSignificantDigits);
      continue;
    }
    rounded.digits = std::string(shift, '0') + rounded.digits;
    rounded.pointExponent = kSmallestRecordExponent;
    rounded.lostDigits = rounded.lostDigits || value.digits.size() > static_cast<size_t>(kSignificantDigits - shift);
    return rounded;
  }
}

std::string TwoDigits(int n) { return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10); }

[[noreturn]] void Refuse(std::string_view text, const std::string& why) {
  throw EncodeError("\"" + std::string(text) + "\": " + why);
}

}  // namespace

std::string RecordText(const RoundedDecimal& decimal) {
  const bool zero = decimal.digits.find_first_not_of('0') == std::string::npos;
  const int exponent = zero ? 0 : decimal.pointExponent;
  std::string record;
  record += decimal.negative && !zero ? '-' : ' ';
  record += decimal.digits[0];
  record += '.';
  record += decimal.digits.substr(1, 7);
  record += 'E';
  record += exponent < 0 ? '-' : '+';
  record += '0';
  record += TwoDigits(exponent < 0 ? -exponent : exponent);
  record += kSeparator;
  return record;
}

EncodedValue EncodeValue(std::string_view text, bool exact) {
  const std::optional<ExactDecimal> parsed = ParseQuantity(text);
  if (!parsed) Refuse(text, "not a number (write e.g. 4.7n, 1.5e-9, 10k or 1.5meg)");
  EncodedValue encoded;
  encoded.decimal = RoundToSignificant(*parsed, kSignificantDigits);
  if (!parsed->IsZero() && encoded.decimal.pointExponent < kSmallestRecordExponent) {
    encoded.decimal = ShiftedIntoFraction(*parsed, encoded.decimal.pointExponent);
  }
  if (encoded.decimal.lostDigits) {
    if (exact) Refuse(text, "has more digits than a record holds (8 significant digits)");
    encoded.warnings.push_back("\"" + std::string(text) + "\" is rounded to " + ToText(encoded.decimal));
  }
  if (encoded.decimal.pointExponent > kLargestRecordExponent) {
    Refuse(text, "is beyond the 6-byte real's range (about 1.7E+38)");
  }
  encoded.record = RecordText(encoded.decimal);
  try {
    encoded.value = RecordValue(encoded.record);
  } catch (const RunTimeError&) {
    Refuse(text, "is beyond the 6-byte real's range (about 1.7E+38); ladder would stop with run-time error 205");
  }
  if (encoded.value.IsZero() && !parsed->IsZero()) {
    encoded.warnings.push_back("\"" + std::string(text) +
                               "\" is below the 6-byte real's range (about 2.9E-39): ladder reads it as 0");
  }
  return encoded;
}

std::string ValueFileBytes(const std::vector<std::string>& records) {
  std::string bytes(1, kLeadIn);
  for (const std::string& record : records) bytes += record;
  return bytes;
}

void WriteFileAtomically(const std::string& path, const std::string& bytes) {
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temporary = directory + "." + base + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) throw std::runtime_error(path + ": cannot create a file beside it: " + strerror(errno));
  const mode_t mask = umask(0);
  umask(mask);
  bool ok = fchmod(fd, 0666 & ~mask) == 0;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  const int writeError = errno;
  ok = ok && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
    const int err = ok ? errno : writeError;
    unlink(temporary.c_str());
    throw std::runtime_error(path + ": cannot write: " + strerror(err));
  }
}

}  // namespace ladder::values
