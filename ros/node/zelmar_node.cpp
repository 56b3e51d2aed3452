// zelmar_node: the detection core as a ROS node without a window.
//   zelmar_node [--topic NAME] [--bag FILE --topic NAME [--bag-timestamps]]
//               [--image-rate HZ] [--statistics-rate HZ] [--working-directory DIR]
//               [--param Key/Name=value]... [--allow-destructive-commands]
//               [ROS remappings...]
// Results and statistics are published in the node's namespace (see
// zelmar/ros/RemoteProtocol.h). With a bag, the node ends after its last image.
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <string>
#include <thread>

#include <korvo/UEventsManager.h>
#include <korvo/ULogger.h>
#include <ros/ros.h>

#include "zelmar/core/ParameterCodec.h"
#include "zelmar/core/Parameters.h"
#include "zelmar/ros/CoreNode.h"

namespace {

volatile std::sig_atomic_t g_stopAsked = 0;

// SIGINT and SIGTERM end the node as the end of a bag does: the camera stops
// and the core saves its memory.
void askStop(int)
{
    g_stopAsked = 1;
}

const char* const kUsage = "Usage: zelmar_node [--topic NAME] [--bag FILE --topic NAME [--bag-timestamps]]\n"
                           "                   [--image-rate HZ] [--statistics-rate HZ] [--working-directory DIR]\n"
                           "                   [--param Key/Name=value]... [--allow-destructive-commands]\n"
                           "  --allow-destructive-commands  lets subscribers of the command topic delete the\n"
                           "                   memory and write graphs where they say\n";

// A rate in the C locale: finite and not negative.
bool parseNumber(const char* text, double& value)
{
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    double read = 0;
    stream >> read;
    if (!stream || !stream.eof() || !std::isfinite(read) || read < 0)
        return false;
    value = read;
    return true;
}

// False with a message for a bad command line.
bool parseArguments(int argc, char** argv, zelmar::ros::CoreNodeOptions& options, bool& rateGiven, std::string& message)
{
    std::string topic;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        double number = 0;
        if (arg == "--help" || arg == "-h") {
            message = kUsage;
            return false;
        } else if (arg == "--bag-timestamps") {
            options.bagTimestamps = true;
        } else if (arg == "--allow-destructive-commands") {
            options.allowDestructiveCommands = true;
        } else if (!hasValue) {
            message = "option " + arg + " needs a value or is unknown\n" + kUsage;
            return false;
        } else if (arg == "--topic") {
            topic = argv[++i];
        } else if (arg == "--bag") {
            options.bagPath = argv[++i];
        } else if (arg == "--working-directory") {
            options.parameters[zelmar::Parameters::kZelmarWorkingDirectory()] = argv[++i];
        } else if (arg == "--param") {
            std::string key, value, error;
            if (!zelmar::ParameterCodec::splitAssignment(argv[++i], key, value, &error) ||
                !zelmar::ParameterCodec::decode(key, value, &value, &error)) {
                message = "--param: " + error + "\n";
                return false;
            }
            if (key == zelmar::Parameters::kZelmarWorkingDirectory()) {
                message = "--param: the working directory is chosen with --working-directory\n";
                return false;
            }
            options.parameters[key] = value;
        } else if ((arg == "--image-rate" || arg == "--statistics-rate") && parseNumber(argv[i + 1], number)) {
            ++i;
            if (arg == "--image-rate") {
                options.imageRate = static_cast<float>(number);
            } else {
                options.statisticsRate = number;
                rateGiven = true;
            }
        } else {
            message = "bad option or value: " + arg + "\n" + kUsage;
            return false;
        }
    }
    if (!options.bagPath.empty() && topic.empty()) {
        message = "--bag needs --topic\n" + std::string(kUsage);
        return false;
    }
    if (!topic.empty())
        (options.bagPath.empty() ? options.imageTopic : options.bagTopic) = topic;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    ros::init(argc, argv, "zelmar_node", ros::init_options::NoSigintHandler);
    std::signal(SIGINT, askStop);
    std::signal(SIGTERM, askStop);
    zelmar::ros::CoreNodeOptions options;
    std::string message;
    bool rateGiven = false;
    if (!parseArguments(argc, argv, options, rateGiven, message)) {
        std::fprintf(stderr, "%s", message.c_str());
        return message.rfind("Usage", 0) == 0 ? 0 : 1;
    }
    ULogger::setType(ULogger::kTypeConsole);
    ULogger::level_ = ULogger::kInfo;
    // The command line wins over a value an earlier run left on the master;
    // the node writes back the rate it uses.
    ros::NodeHandle privateHandle("~");
    double masterRate = 0;
    if (!rateGiven && privateHandle.getParam("statistics_rate", masterRate)) {
        if (std::isfinite(masterRate) && masterRate >= 0)
            options.statisticsRate = masterRate;
        else
            UWARN("The parameter ~statistics_rate (%f) is no rate: %f is used", masterRate, options.statisticsRate);
    }

    int result = 0;
    {
        zelmar::ros::CoreNode node(options);
        if (!node.start(message)) {
            std::fprintf(stderr, "zelmar_node: %s\n", message.c_str());
            result = 1;
        } else {
            while (!g_stopAsked && ros::ok() && !node.finished())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::printf("zelmar_node: %d images processed, %d dropped, %d refused\n", node.processedCount(),
                        node.droppedCount(), node.refusedCount());
        }
    }
    UEventsManager::flush();
    ros::shutdown();
    return result;
}
