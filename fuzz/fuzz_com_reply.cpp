// Arbitrary bytes as what a unit sends back over the COM port, a few bytes at
// a time: the AN1094 device id, the first program row and its splice into the
// row image, an acknowledge, and the application's reply to a text command.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/clock.h"
#include "base/fixed_text.h"
#include "base/format.h"
#include "comport/an1094_commands.h"
#include "fuzz/fuzz_require.h"
#include "links/serial_port.h"
#include "package/row_image.h"
#include "serial_engine/app_command.h"

namespace {

using namespace orvo;
using fuzz::Require;

// A port whose receive side plays back the input, `chunk` bytes per read;
// once it runs dry a read waits out its time on the virtual clock.
class ReplayIo final : public SerialIo {
 public:
  ReplayIo(VirtualClock& clock, std::span<const std::uint8_t> bytes, std::size_t chunk)
      : clock_(clock), bytes_(bytes), chunk_(chunk) {}
  bool GetSettings(SerialSettings&) override { return true; }
  bool SetSettings(const SerialSettings&) override { return true; }
  bool GetTimeouts(SerialTimeouts&) override { return true; }
  bool SetTimeouts(const SerialTimeouts&) override { return true; }
  bool Write(std::span<const std::uint8_t> bytes, Duration, std::size_t& written) override {
    written = bytes.size();
    return true;
  }
  bool Read(std::span<std::uint8_t> buffer, Duration timeout, std::size_t& count) override {
    count = std::min({buffer.size(), chunk_, bytes_.size() - at_});
    if (count == 0) {
      clock_.Sleep(timeout);
      return true;
    }
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), count, buffer.begin());
    at_ += count;
    return true;
  }
  void Purge(bool, bool) override {}

 private:
  VirtualClock& clock_;
  std::span<const std::uint8_t> bytes_;
  std::size_t chunk_;
  std::size_t at_ = 0;
};

class ReplayBackend final : public SerialBackend {
 public:
  ReplayBackend(VirtualClock& clock, std::span<const std::uint8_t> bytes, std::size_t chunk)
      : clock_(clock), bytes_(bytes), chunk_(chunk) {}
  std::unique_ptr<SerialIo> Open(std::string_view) override {
    return std::make_unique<ReplayIo>(clock_, bytes_, chunk_);
  }

 private:
  VirtualClock& clock_;
  std::span<const std::uint8_t> bytes_;
  std::size_t chunk_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // Only row 0 is written; the rest of the image stays empty from the start.
  static auto image = [] {
    auto fresh = std::make_unique<RowImage>();
    InitRowImage(*fresh);
    return fresh;
  }();
  const std::size_t chunk = (data[0] & 0x3F) + 1;
  VirtualClock clock;
  ReplayBackend backend(clock, std::span(data + 1, size - 1), chunk);
  CSerialPort port;
  port.Attach(&backend, &clock, nullptr);
  Require(port.OpenPort("fuzz") && port.ConfigurePort() && port.SetPortTimeouts());

  std::array<std::uint8_t, kAn1094IdReply> id_reply{};
  std::size_t count = 0;
  port.ReadPort(id_reply, 1000, count);
  Require(count <= id_reply.size());

  std::array<std::uint8_t, kAn1094RowBytes> row{};
  port.ReadPort(row, 1000, count);
  Require(count <= row.size());
  const std::string words =
      Format("%02x%02x%02x00%02x%02x%02x00", row[2], row[1], row[0], row[5], row[4], row[3]);
  for (std::uint32_t i = 0; i < 4; ++i) {
    Require(PutRowWord(*image, i * 2, std::string_view(words).substr(i * 4, 4)));
  }
  PackRowImage(*image);

  std::uint8_t ack = 0;
  port.ReadPort(std::span(&ack, 1), 500, count);
  Require(count <= 1);

  BoundedBuffer<100> reply;
  FixedText<20> error_reply;
  error_reply.assign("ERR");
  for (std::uint8_t end_code : {1, 2}) {
    if (port.ComTextExchange("PWD=1234", end_code, reply)) {
      IsReplyAccepted(true, reply.span(), error_reply);
    }
  }
  port.PurgePort(true, true);
  return 0;
}
