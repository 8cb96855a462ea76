#include "com/KeptInterfaces.h"

#include <ocidl.h>

#include "ORBANTIS.h"
#include "com/KelmoraObject.h"

namespace orbantis::com {

HRESULT KeptInterfaces::Keep() {
  KelmoraObject* object = nullptr;
  try {
    object = new KelmoraObject(/*counted=*/false);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  FObject = static_cast<IKELMORA*>(object);
  IConnectionPoint* point = nullptr;
  HRESULT hr = object->FindConnectionPoint(DIID_IKELMORAEvents, &point);
  if (FAILED(hr)) return hr;
  FPoint = point;
  // Every interface a client reaches across processes: early and late bound,
  // events, class information, error information.
  const struct {
    IUnknown* on;
    const IID* iid;
  } kept[] = {{FObject, &IID_IUnknown},          {FObject, &IID_IKELMORA},
              {FObject, &IID_IDispatch},         {FObject, &IID_IConnectionPointContainer},
              {FObject, &IID_IProvideClassInfo}, {FObject, &IID_ISupportErrorInfo},
              {FPoint, &IID_IConnectionPoint}};
  for (const auto& k : kept) {
    IStream* stream = nullptr;
    hr = ::CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    if (SUCCEEDED(hr)) hr = ::CoMarshalInterface(stream, *k.iid, k.on, MSHCTX_LOCAL, nullptr, MSHLFLAGS_TABLESTRONG);
    if (FAILED(hr)) {
      if (stream != nullptr) stream->Release();
      return hr;
    }
    FStreams.push_back(stream);
  }
  // The type information a late-bound client reads (GetTypeInfo,
  // GetClassInfo) is the type library's object, shared by every object of
  // the server: a stub of it is kept too. A type library that cannot be
  // read leaves the calls that need it failing on their own; the rest is kept.
  ITypeInfo* dispatch = nullptr;
  ITypeInfo* coclass = nullptr;
  if (SUCCEEDED(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, &dispatch))) FTypes.push_back(dispatch);
  if (SUCCEEDED(object->GetClassInfo(&coclass))) FTypes.push_back(coclass);
  for (ITypeInfo* type : FTypes) {
    IStream* stream = nullptr;
    hr = ::CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    if (SUCCEEDED(hr)) hr = ::CoMarshalInterface(stream, IID_ITypeInfo, type, MSHCTX_LOCAL, nullptr, MSHLFLAGS_TABLESTRONG);
    if (FAILED(hr)) {
      if (stream != nullptr) stream->Release();
      return hr;
    }
    FStreams.push_back(stream);
  }
  return S_OK;
}

void KeptInterfaces::Release() {
  // Disconnected first, the stubs go without the wait for calls that the
  // whole of this is about (no client is served any more, but a late one
  // may still knock).
  if (FObject != nullptr) ::CoDisconnectObject(FObject, 0);
  if (FPoint != nullptr) ::CoDisconnectObject(FPoint, 0);
  for (ITypeInfo* type : FTypes) ::CoDisconnectObject(type, 0);
  for (IStream* stream : FStreams) {
    LARGE_INTEGER start {};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    ::CoReleaseMarshalData(stream);
    stream->Release();
  }
  FStreams.clear();
  for (ITypeInfo* type : FTypes) type->Release();
  FTypes.clear();
  if (FPoint != nullptr) FPoint->Release();
  if (FObject != nullptr) FObject->Release();
  FPoint = nullptr;
  FObject = nullptr;
}

}  // namespace orbantis::com
