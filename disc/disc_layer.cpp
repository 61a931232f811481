#include "disc/disc_layer.h"

namespace disc {

int DiscLayer::CloseCdHandle(CdHandle handle) {
  CdHandleRecord* record = table_.Open(handle);
  if (record == nullptr) return 0;
  if (record->restoreCommand == RestoreCommand::RestoreBlockMode) {
    commands_.RestoreBlockMode(handle);
  }
  *record = CdHandleRecord{};
  return 1;
}

DiscLayer& ProcessDiscLayer() {
  // Never destroyed: tearing it down would free the ASPI library from the module's unload
  // notification, where the loader forbids it, and a request still running inside the library
  // would outlive its memory.
  static DiscLayer* layer = new DiscLayer(platform::SystemPlatform());
  return *layer;
}

}  // namespace disc
