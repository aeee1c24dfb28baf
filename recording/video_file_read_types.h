#pragma once
// What the reading side of the recording-file object needs in its declaration: the
// image buffers it decodes, extracts fields and turns frames in, the picture box it
// draws into, and the index of slot ticks.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "imaging/device_context.h"
#include "imaging/dib_section.h"
#include "imaging/picture_box.h"
#include "recording/slot_index.h"
#include "recording/zk3_format.h"
