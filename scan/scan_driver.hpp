// scan_folder: the whole scan of one folder — discovery, chunks of photos on the worker pool,
// progress and group events, pause and stop, final grouping and cache pruning.
#pragma once

#include <string>

#include "host/event_sink.hpp"
#include "host/records.hpp"
#include "host/result.hpp"
#include "host/scan_control.hpp"

namespace quenvo {

// The only error text is "文件夹里没有找到照片"; a stopped scan is a successful one.
Result<ScanResult> scan_folder(const std::string& folder, ScanControl& control,
                               const EventSink& sink);

// The gate every photo passes before its work starts: true when the photo goes ahead.
bool wait_while_paused(const ScanControl& control);

}  // namespace quenvo
