#pragma once

#include <string>

#include "zelmar/core/Events.h"
#include "zelmar/core/Parameters.h"

// What a node and a remote window say to each other, apart from ROS itself.
// Topics live in the node's private namespace (e.g. "/zelmar_node/result"):
//   result      std_msgs/Float64MultiArray, one per image, the fields below in
//               this order (its layout's single dimension is labelled with
//               their names, comma separated);
//   statistics  std_msgs/String, the whole record (StatisticsCodec.h);
//   command     std_msgs/String, a memory command (commandText below);
//   pause       std_msgs/Bool, true pauses the capture, false resumes it;
//   parameters  std_msgs/String, "Key/Name=value" lines for the core;
//   heartbeat   std_msgs/Empty, a few times a second while the node lives
//               (a killed node's subscriptions linger; its silence does not).
namespace zelmar::ros {

namespace topic {
inline const char* const kResult = "result";
inline const char* const kStatistics = "statistics";
inline const char* const kCommand = "command";
inline const char* const kPause = "pause";
inline const char* const kParameters = "parameters";
inline const char* const kHeartbeat = "heartbeat";
// Seconds between heartbeats, and of silence that means the node is gone.
constexpr double kHeartbeatPeriod = 0.25;
constexpr double kHeartbeatTimeout = 1.5;
} // namespace topic

enum ResultField {
    kResultImageId = 0,
    kResultLoopClosureId,   // 0 without loop closure
    kResultHypothesisId,    // the highest hypothesis, 0 without
    kResultHypothesisValue, // its posterior value
    kResultAccepted,        // 1 when a loop closure was accepted
    kResultRejected,        // 1 when the highest hypothesis was rejected
    kResultFieldCount
};
// "image_id,loop_closure_id,hypothesis_id,hypothesis_value,accepted,rejected"
const char* resultLayoutLabel();

// "reset_memory", "dump_memory", "dump_prediction", "generate_graph <path>",
// "delete_memory".
std::string commandText(const ZelmarEventCmd& command);
// The command of such a text; false for any other text.
bool parseCommand(const std::string& text, ZelmarEventCmd::Cmd& cmd, std::string& argument);

std::string parametersText(const ParametersMap& parameters);
// Lines without '=' or with an empty key are refused (false, with the line).
bool parseParameters(const std::string& text, ParametersMap& parameters, std::string& error);

} // namespace zelmar::ros
