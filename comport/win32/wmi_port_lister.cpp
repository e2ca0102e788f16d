#include "comport/win32/wmi_port_lister.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "comport/comport_messages.h"
#include "comport/win32/com_wmi_query.h"

namespace orvo::win32 {
namespace {

struct Step {
  HRESULT (WmiQuery::*call)();
  std::string_view failure;
};

// The steps after COM is up; each failure leaves through Finish().
constexpr std::array<Step, 5> kSteps = {{
    {&WmiQuery::InitializeSecurity, msg::kComSecurityFailed},
    {&WmiQuery::CreateLocator, msg::kWbemLocatorFailed},
    {&WmiQuery::ConnectServer, msg::kCimv2ConnectFailed},
    {&WmiQuery::SetProxyBlanket, msg::kProxyBlanketFailed},
    {&WmiQuery::ExecQuery, msg::kSerialPortQueryFailed},
}};

// The number of ports WMI's list is read up to.
constexpr std::size_t kMaxPorts = 20;

}  // namespace

std::string PortNameFromDeviceId(std::wstring_view id) {
  std::uint16_t number = 0;
  for (std::size_t i = 3; i < id.size(); ++i) {
    number = static_cast<std::uint16_t>(number * 10 + (static_cast<unsigned>(id[i]) - 48));
  }
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "COM%u", static_cast<unsigned>(number & 0xFF));
  return text.data();
}

WmiPortLister::WmiPortLister(QueryFactory factory)
    : factory_(factory ? factory : &MakeComWmiQuery) {}

bool WmiPortLister::ListPorts(std::vector<std::string>& names, std::string& failure) {
  std::unique_ptr<WmiQuery> query = factory_();
  if (FAILED(query->InitializeCom())) {
    failure = msg::kComInitFailed;
    return false;
  }
  for (const Step& step : kSteps) {
    if (FAILED((query.get()->*step.call)())) {
      query->Finish();
      failure = step.failure;
      return false;
    }
  }
  std::wstring id;
  std::size_t count = 0;
  while (query->NextDeviceId(id)) {
    if (count < kMaxPorts) names.push_back(PortNameFromDeviceId(id));
    ++count;
  }
  query->Finish();
  return true;
}

}  // namespace orvo::win32
