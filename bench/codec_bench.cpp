// Throughput of the per-tick codecs: package line reading, HEX records and
// bootloader frames. A tick's work must stay far below its 50 ms.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bootloader/boot_frames.h"
#include "package/hex_record.h"
#include "package/package_builder.h"
#include "package/scramble.h"

namespace {

std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13);
  return bytes;
}

void BM_BootCrc16(benchmark::State& state) {
  const auto bytes = Pattern(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(orvo::BootCrc16(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_BootCrc16)->Arg(64)->Arg(255);

void BM_WriteFrame1310(benchmark::State& state) {
  const auto data = Pattern(64);
  for (auto _ : state) {
    benchmark::DoNotOptimize(orvo::WriteFrame(orvo::BootProtocol::kAn1310, 0x1040, 1, data));
  }
}
BENCHMARK(BM_WriteFrame1310);

void BM_DescrambleLine(benchmark::State& state) {
  std::string line = ":10080000000102030405060708090A0B0C0D0E0F68";
  orvo::ScrambleLine(line);
  for (auto _ : state) {
    std::string copy = line;
    benchmark::DoNotOptimize(orvo::DescrambleLine(copy));
  }
}
BENCHMARK(BM_DescrambleLine);

void BM_ReadHexRecordWholePackage(benchmark::State& state) {
  std::string plain;
  for (int i = 0; i < 1024; ++i) {
    plain += ":10000000000102030405060708090A0B0C0D0E0F78\n";
  }
  const std::string stored = orvo::ScramblePackageText(plain);
  orvo::PackageHeader header;
  header.m_nEndAddress = 0xFFFFFF;
  for (auto _ : state) {
    auto file = orvo::PackageFile::FromString(stored);
    orvo::HexRecord record;
    std::array<std::uint8_t, 100> buffer{};
    int records = 0;
    while (orvo::ReadHexRecord(*file, header, record, buffer) == 1 && record.m_nType == 0) {
      ++records;
    }
    benchmark::DoNotOptimize(records);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1024);
}
BENCHMARK(BM_ReadHexRecordWholePackage);

}  // namespace

BENCHMARK_MAIN();
