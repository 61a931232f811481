// Persistence and data transfer. The saved state is the extent only: a version word 0x300 and
// then the width and height in HIMETRIC, all 32-bit little-endian, 12 bytes; IPersistStorage
// keeps the same bytes in a "Contents" stream. IDataObject renders the picture as a metafile.
#include <cstdint>

#include "platform/win32/com/guarded_call.h"
#include "control/com/drawing.h"
#include "platform/win32/com/enumerator.h"
#include "control/com/ripvane_object.h"

namespace com {
namespace {

// Upper limit as well as tag: ReadExtent accepts any version word up to this value, compared
// unsigned, and refuses a larger one.
constexpr uint32_t kStreamVersion = 0x300;
constexpr ULONG kStreamSize = 12;
constexpr wchar_t kContentsStream[] = L"Contents";

// Shifting, rather than copying memory, fixes the byte order whatever the host's: 0x300 becomes 00
// 03 00 00.
void PutWord(BYTE* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

// Each byte is widened before its shift; a plain BYTE would promote to signed int, and a top byte
// of 0x80 or more would run into the sign bit.
uint32_t GetWord(const BYTE* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// GetData and QueryGetData share this test, so they agree on what is offered. tymed is a bit mask:
// a caller listing several media matches as long as TYMED_MFPICT is among them.
bool IsPictureFormat(const FORMATETC* format) {
  return format->cfFormat == CF_METAFILEPICT && (format->tymed & TYMED_MFPICT) != 0 &&
         format->dwAspect == DVASPECT_CONTENT;
}

// HIMETRIC to pixels at the screen's logical resolution, rounded to the nearest pixel.
SIZE ExtentInPixels(const SIZEL& himetric) {
  const SIZE ppi = ScreenPixelsPerInch();
  // An inch is 2540 HIMETRIC units. At 96 pixels per inch a width of 4233 gives 4233 * 96 / 2540 =
  // 159.99, so 160. MulDiv keeps the product in 64 bits and does the rounding.
  return SIZE{MulDiv(himetric.cx, ppi.cx, 2540), MulDiv(himetric.cy, ppi.cy, 2540)};
}

}  // namespace

HRESULT RipvaneObject::GetClassID(CLSID* clsid) {
  if (clsid == nullptr) return E_POINTER;
  *clsid = CLSID_Ripvane;
  return S_OK;
}

// S_FALSE is also a success code, so callers have to compare with S_OK instead of using SUCCEEDED.
HRESULT RipvaneObject::IsDirty() { return dirty_ ? S_OK : S_FALSE; }

// Both Load methods end here. The members change only after all 12 bytes have arrived, so a failed
// load leaves the old extent and dirty flag in place, though the stream position may have moved.
HRESULT RipvaneObject::ReadExtent(IStream* stream) {
  BYTE bytes[kStreamSize];
  ULONG read = 0;
  HRESULT hr = stream->Read(bytes, 4, &read);
  if (FAILED(hr)) return hr;
  // A stream may report success and still deliver fewer bytes at its end, so the count is checked
  // apart from the result.
  if (read != 4) return E_FAIL;
  // A stream written by a later version of the control may hold more than we understand.
  if (GetWord(bytes) > kStreamVersion) return E_FAIL;
  hr = stream->Read(bytes + 4, kStreamSize - 4, &read);
  if (FAILED(hr)) return hr;
  if (read != kStreamSize - 4) return E_FAIL;
  // The cast reverses the one in WriteExtent, so the 32 bits come back unchanged, sign included.
  extent_.cx = static_cast<LONG>(GetWord(bytes + 4));
  extent_.cy = static_cast<LONG>(GetWord(bytes + 8));
  dirty_ = false;
  // Called last, when the new extent is already in place.
  ViewChanged();
  return S_OK;
}

// Leaves dirty_ alone, because whether a save clears it differs between the stream and storage
// callers.
HRESULT RipvaneObject::WriteExtent(IStream* stream) {
  BYTE bytes[kStreamSize];
  PutWord(bytes, kStreamVersion);
  PutWord(bytes + 4, static_cast<uint32_t>(extent_.cx));
  PutWord(bytes + 8, static_cast<uint32_t>(extent_.cy));
  ULONG written = 0;
  HRESULT hr = stream->Write(bytes, kStreamSize, &written);
  if (FAILED(hr)) return hr;
  // A short write can come with a success code; it is turned into an error here so that a
  // truncated state does not pass as saved.
  return written == kStreamSize ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT RipvaneObject::Load(LPSTREAM stream) {
  if (stream == nullptr) return E_POINTER;
  return Guarded([&]() -> HRESULT { return ReadExtent(stream); });
}

HRESULT RipvaneObject::Save(LPSTREAM stream, BOOL clearDirty) {
  if (stream == nullptr) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    HRESULT hr = WriteExtent(stream);
    // A caller that passes FALSE, for instance to make a copy, leaves the object dirty; so does a
    // failed write.
    if (SUCCEEDED(hr) && clearDirty) dirty_ = false;
    return hr;
  });
}

HRESULT RipvaneObject::GetSizeMax(ULARGE_INTEGER* size) {
  if (size == nullptr) return E_POINTER;
  // The format has a fixed length, so the maximum is also the exact size.
  size->QuadPart = kStreamSize;
  return S_OK;
}

// Only the dirty flag is reset; extent_ keeps the value it already has.
HRESULT RipvaneObject::InitNew() {
  dirty_ = false;
  return S_OK;
}

HRESULT RipvaneObject::InitNew(IStorage* storage) {
  if (storage == nullptr) return E_POINTER;
  dirty_ = false;
  return S_OK;
}

HRESULT RipvaneObject::Load(IStorage* storage) {
  if (storage == nullptr) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    ComPtr<IStream> stream;
    HRESULT hr = storage->OpenStream(kContentsStream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                     stream.Receive());
    if (FAILED(hr)) return hr;
    return ReadExtent(stream.get());
  });
}

HRESULT RipvaneObject::Save(IStorage* storage, BOOL) {
  if (storage == nullptr) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    ComPtr<IStream> stream;
    HRESULT hr = storage->CreateStream(
        kContentsStream, STGM_WRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, 0, stream.Receive());
    if (FAILED(hr)) return hr;
    return WriteExtent(stream.get());
  });
}

HRESULT RipvaneObject::SaveCompleted(IStorage*) {
  dirty_ = false;
  return S_OK;
}

// No storage pointer is kept between calls, so there is nothing to let go of.
HRESULT RipvaneObject::HandsOffStorage() { return S_OK; }

// ---------------------------------------------------------------------------------------------
// IDataObject

HRESULT RipvaneObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
  if (format == nullptr || medium == nullptr) return E_POINTER;
  if (!IsPictureFormat(format)) return DV_E_FORMATETC;
  return Guarded([&]() -> HRESULT {
    // The picture is drawn in screen pixels, as on screen: the caption, written in the font of
    // whoever plays the metafile, then keeps its size against the box and its baseline 4 pixels
    // below the middle. The header gives the size in HIMETRIC; the player scales to its target.
    const SIZE pixels = ExtentInPixels(extent_);
    // A null name keeps the metafile in memory.
    HDC dc = CreateMetaFileW(nullptr);
    if (dc == nullptr) return E_OUTOFMEMORY;
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, pixels.cx, pixels.cy, nullptr);
    DrawControlPicture(dc, RECT{0, 0, pixels.cx, pixels.cy});
    // Closing ends the use of dc and yields a handle this method owns until the medium takes it,
    // so the failure paths below must delete it.
    HMETAFILE metafile = CloseMetaFile(dc);
    if (metafile == nullptr) return E_OUTOFMEMORY;

    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, sizeof(METAFILEPICT));
    if (memory == nullptr) {
      DeleteMetaFile(metafile);
      return E_OUTOFMEMORY;
    }
    auto* picture = static_cast<METAFILEPICT*>(GlobalLock(memory));
    if (picture == nullptr) {
      GlobalFree(memory);
      DeleteMetaFile(metafile);
      return E_OUTOFMEMORY;
    }
    // Lets the player scale the two axes independently; xExt and yExt are then the suggested size
    // in HIMETRIC.
    picture->mm = MM_ANISOTROPIC;
    picture->xExt = extent_.cx;
    picture->yExt = extent_.cy;
    picture->hMF = metafile;
    GlobalUnlock(memory);

    // The medium is filled in only after all steps have succeeded. With no pUnkForRelease the
    // caller owns the result, and ReleaseStgMedium frees both the memory and the metafile.
    medium->tymed = TYMED_MFPICT;
    medium->hMetaFilePict = memory;
    medium->pUnkForRelease = nullptr;
    return S_OK;
  });
}

HRESULT RipvaneObject::GetDataHere(FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }

HRESULT RipvaneObject::QueryGetData(FORMATETC* format) {
  if (format == nullptr) return E_POINTER;
  return IsPictureFormat(format) ? S_OK : DV_E_FORMATETC;
}

HRESULT RipvaneObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
  if (out == nullptr) return E_POINTER;
  // The interface wants ptd null even when the method is not implemented.
  out->ptd = nullptr;
  return E_NOTIMPL;
}

HRESULT RipvaneObject::SetData(FORMATETC*, STGMEDIUM*, BOOL) { return E_NOTIMPL; }

HRESULT RipvaneObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) {
  if (formats == nullptr) return E_POINTER;
  *formats = nullptr;
  // SetData takes nothing, so there are no formats to list for the other direction.
  if (direction != DATADIR_GET) return E_NOTIMPL;
  return Guarded([&]() -> HRESULT {
    std::vector<FORMATETC> items{
        FORMATETC{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT}};
    return FormatEnumerator::Create(std::move(items), formats);
  });
}

HRESULT RipvaneObject::DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink,
                               DWORD* connection) {
  if (connection == nullptr) return E_POINTER;
  *connection = 0;
  if (dataAdviseHolder_ == nullptr) {
    HRESULT hr = CreateDataAdviseHolder(dataAdviseHolder_.Receive());
    if (FAILED(hr)) return hr;
  }
  return dataAdviseHolder_->Advise(static_cast<IDataObject*>(this), format, flags, sink,
                                   connection);
}

HRESULT RipvaneObject::DUnadvise(DWORD connection) {
  // Without a holder no connection was ever handed out, so no number can be valid.
  if (dataAdviseHolder_ == nullptr) return OLE_E_NOCONNECTION;
  return dataAdviseHolder_->Unadvise(connection);
}

HRESULT RipvaneObject::EnumDAdvise(IEnumSTATDATA** advise) {
  if (advise == nullptr) return E_POINTER;
  *advise = nullptr;
  if (dataAdviseHolder_ == nullptr) return E_FAIL;
  return dataAdviseHolder_->EnumAdvise(advise);
}

}  // namespace com
