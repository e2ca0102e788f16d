#include "comport/win32/com_wmi_query.h"

#include <windows.h>
// windows.h first.
#include <oleauto.h>
#include <wbemcli.h>

#include "system/win32/com_release.h"
#include "system/win32/interface_ids.h"

namespace orvo::win32 {
namespace {

// How long one step through the query's results may take. A step that runs
// out ends the list (WMI reports it as success with nothing returned), so a
// stuck service cannot hold the port scan for ever.
constexpr LONG kNextLimitMs = 10000;

// A BSTR that frees itself.
class Bstr {
 public:
  explicit Bstr(const wchar_t* text) : text_(SysAllocString(text)) {}
  ~Bstr() { SysFreeString(text_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  operator BSTR() const { return text_; }

 private:
  BSTR text_;
};

class ComWmiQuery final : public WmiQuery {
 public:
  ~ComWmiQuery() override { Finish(); }

  HRESULT InitializeCom() override {
    const HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    initialised_ = SUCCEEDED(result);
    return result;
  }

  HRESULT InitializeSecurity() override {
    const HRESULT result =
        CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                             RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
    // The process's security can be set once; a later query finds it set.
    return result == RPC_E_TOO_LATE ? S_OK : result;
  }

  HRESULT CreateLocator() override {
    return CoCreateInstance(kClsidWbemLocator, nullptr, CLSCTX_INPROC_SERVER, kIidWbemLocator,
                            reinterpret_cast<void**>(&locator_));
  }

  HRESULT ConnectServer() override {
    Bstr root(L"ROOT\\CIMV2");
    return locator_->ConnectServer(root, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                   &services_);
  }

  HRESULT SetProxyBlanket() override {
    return CoSetProxyBlanket(services_, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                             RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                             EOAC_NONE);
  }

  HRESULT ExecQuery() override {
    Bstr language(L"WQL");
    Bstr query(L"SELECT * FROM Win32_SerialPort");
    return services_->ExecQuery(
        language, query, WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr, &ports_);
  }

  bool NextDeviceId(std::wstring& id) override {
    for (;;) {
      IWbemClassObject* port = nullptr;
      ULONG returned = 0;
      if (!ports_ || FAILED(ports_->Next(kNextLimitMs, 1, &port, &returned)) || returned == 0) {
        return false;
      }
      VARIANT value;
      VariantInit(&value);
      const bool named = SUCCEEDED(port->Get(L"DeviceID", 0, &value, nullptr, nullptr)) &&
                         value.vt == VT_BSTR && value.bstrVal;
      if (named) id.assign(value.bstrVal, SysStringLen(value.bstrVal));
      VariantClear(&value);
      port->Release();
      if (named) return true;
    }
  }

  void Finish() override {
    ReleaseAndClear(ports_);
    ReleaseAndClear(services_);
    ReleaseAndClear(locator_);
    if (initialised_) CoUninitialize();
    initialised_ = false;
  }

 private:
  bool initialised_ = false;
  IWbemLocator* locator_ = nullptr;
  IWbemServices* services_ = nullptr;
  IEnumWbemClassObject* ports_ = nullptr;
};

}  // namespace

std::unique_ptr<WmiQuery> MakeComWmiQuery() {
  return std::make_unique<ComWmiQuery>();
}

}  // namespace orvo::win32
