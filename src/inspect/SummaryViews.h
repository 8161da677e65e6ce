// The inspector's summary: what a package holds, readable at a glance. It is
// made from the full report (InspectPackage), not from the bytes:
//
//   package "Demo" (A short tour)
//   tour "Tour": 2 scenes
//     scene "Hall": rectangular, video "hall.mp4"
//   skin "Plain": resizable background, initial size 640 x 480
//     resizable background "Back" at 0, 0 size 640 x 480
//       button "Close" at 610, 10 size 20 x 20
//         command "CLOSE", tooltip "Close"
//   no problems
//
// Controls are indented under the control that holds them; each command
// shows the command word it sends, its tooltip texts and the web address
// its action opens. The problems of the report close the summary.
#pragma once

#include <string>

#include "inspect/Inspector.h"

namespace kv::inspect {

std::string FormatSummary(const Report& report);

}  // namespace kv::inspect
