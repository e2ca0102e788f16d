#include "package/bounded_file.h"

#include <array>
#include <fstream>

namespace orvo {

namespace {
constexpr std::size_t kChunk = 64 * 1024;
}  // namespace

FileFacts LookAtFile(const std::filesystem::path& path) {
  FileFacts facts;
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) return facts;
  facts.exists = true;
  facts.regular = std::filesystem::is_regular_file(status);
  if (facts.regular) {
    const auto size = std::filesystem::file_size(path, ec);
    facts.size = ec ? 0 : size;
  }
  return facts;
}

BoundedRead ReadBoundedFile(const std::filesystem::path& path, std::uintmax_t limit) {
  BoundedRead result;
  const FileFacts facts = LookAtFile(path);
  if (!facts.exists) return result;
  if (!facts.regular) {
    result.status = FileReadStatus::kNotRegular;
    return result;
  }
  if (facts.size > limit) {
    result.status = FileReadStatus::kTooLarge;
    return result;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) {
    result.status = FileReadStatus::kReadError;
    return result;
  }
  std::array<char, kChunk> chunk;
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (result.bytes.size() + got > limit) {
      result.bytes.clear();
      result.status = FileReadStatus::kTooLarge;
      return result;
    }
    result.bytes.append(chunk.data(), got);
  }
  if (in.bad()) {
    result.bytes.clear();
    result.status = FileReadStatus::kReadError;
    return result;
  }
  result.status = FileReadStatus::kOk;
  return result;
}

}  // namespace orvo
