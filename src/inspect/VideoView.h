// What the player makes of a video file opened on its own: the picture's
// size, the projection and stereo layout the file declares, and the scene
// made for it (how it lies on the sphere, the first view).
#pragma once

#include <string>

#include "app/VideoScene.h"
#include "platform/engine/VideoProbe.h"

namespace kv::inspect {

// Lines of "name: value" text, or (json) one JSON object.
std::string FormatVideo(const std::string& path, const VideoProbe& probe, bool json,
                        ProjectionChoice choice = ProjectionChoice::Auto);

}  // namespace kv::inspect
