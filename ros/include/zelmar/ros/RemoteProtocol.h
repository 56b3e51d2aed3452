#pragma once

#include <string>
#include <vector>

#include "zelmar/core/Events.h"
#include "zelmar/core/Parameters.h"

// What a node and a remote window say to each other, apart from ROS itself.
// Topics live in the node's private namespace (e.g. "/zelmar_node/result"):
//   result_stamped  zelmar_msgs/Result, one per image: the image's header as
//               received, the node's id for it and the verdict;
//   result      std_msgs/Float64MultiArray, one per image, the fields below in
//               this order (its layout's single dimension is labelled
//               "result", a plain name, so that CSV columns line up);
//   statistics  std_msgs/String, the whole record with its image's header
//               (StatisticsCodec.h);
//   command     std_msgs/String, a memory command (commandText below);
//   pause       std_msgs/Bool, true pauses the capture, false resumes it;
//   parameters  std_msgs/String, "Key/Name=value" lines for the core: the
//               detector's own parameters only (remoteParameters below);
//   heartbeat   std_msgs/Empty, a few times a second while the node lives
//               (a killed node's subscriptions linger; its silence does not).
namespace zelmar::ros {

namespace topic {
inline const char* const kResultStamped = "result_stamped";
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
// "result"
const char* resultLayoutLabel();

// "reset_memory", "dump_memory", "dump_prediction", "generate_graph <path>",
// "delete_memory".
std::string commandText(const ZelmarEventCmd& command);
// The command of such a text; false for any other text.
bool parseCommand(const std::string& text, ZelmarEventCmd::Cmd& cmd, std::string& argument);

// Commands a remote peer runs only where the node allows them:
// delete_memory destroys the memory, generate_graph writes where the peer
// says.
bool isDestructiveCommand(ZelmarEventCmd::Cmd cmd);

// What a remote peer may set of a parameters text: the detector's own
// parameters, each checked by the parameter codec (canonical text); never a
// path (the working directory, the dictionary). Every other line adds a
// refusal naming its key and the reason.
ParametersMap remoteParameters(const std::string& text, std::vector<std::string>& refusals);

std::string parametersText(const ParametersMap& parameters);
// Lines without '=' or with an empty key are refused (false, with the line).
bool parseParameters(const std::string& text, ParametersMap& parameters, std::string& error);

} // namespace zelmar::ros
