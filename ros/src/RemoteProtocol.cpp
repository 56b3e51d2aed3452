/*
 * Defines the text that window and node exchange: a command is one word, with a path after it for
 * the graph command, and parameters are "key=value" lines. One table serves both writing and
 * parsing of commands. Parameters can be read in two ways: remoteParameters() checks each line
 * against the catalogue and keeps the good ones, while parseParameters() checks only the form and
 * takes all or nothing.
 */
#include "zelmar/ros/RemoteProtocol.h"

#include <sstream>

#include "zelmar/core/ParameterCodec.h"

namespace zelmar::ros {

namespace {

struct CommandName {
    ZelmarEventCmd::Cmd cmd;
    const char* text;
};

// A command absent here has no text: commandText() returns an empty string for it and
// parseCommand() refuses it.
constexpr CommandName kCommands[] = {
    {ZelmarEventCmd::kCmdResetMemory, "reset_memory"},     {ZelmarEventCmd::kCmdDumpMemory, "dump_memory"},
    {ZelmarEventCmd::kCmdDumpPrediction, "dump_prediction"}, {ZelmarEventCmd::kCmdGenerateGraph, "generate_graph"},
    {ZelmarEventCmd::kCmdDeleteMemory, "delete_memory"},
};

} // namespace

const char* resultLayoutLabel()
{
    // rostopic echo -p writes the label into a CSV column: no comma.
    return "result";
}

std::string commandText(const ZelmarEventCmd& command)
{
    for (const CommandName& name : kCommands) {
        if (name.cmd == command.getCmd()) {
            if (name.cmd == ZelmarEventCmd::kCmdGenerateGraph)
                return std::string(name.text) + " " + command.getStr();
            return name.text;
        }
    }
    return std::string();
}

bool parseCommand(const std::string& text, ZelmarEventCmd::Cmd& cmd, std::string& argument)
{
    // Only the first space splits, so a path may contain spaces: "generate_graph /tmp/my graph"
    // gives the argument "/tmp/my graph".
    const std::size_t space = text.find(' ');
    const std::string word = text.substr(0, space);
    for (const CommandName& name : kCommands) {
        if (word != name.text)
            continue;
        const bool wantsPath = name.cmd == ZelmarEventCmd::kCmdGenerateGraph;
        const std::string rest = space == std::string::npos ? std::string() : text.substr(space + 1);
        // Refuses both mismatches at once: "generate_graph" without a path (true, true) and
        // "reset_memory now" with an argument (false, false). The outputs are written only on
        // success.
        if (wantsPath == rest.empty())
            return false;
        cmd = name.cmd;
        argument = rest;
        return true;
    }
    return false;
}

bool isDestructiveCommand(ZelmarEventCmd::Cmd cmd)
{
    // The graph command counts as well: it is the one that carries a path from the sender.
    return cmd == ZelmarEventCmd::kCmdDeleteMemory || cmd == ZelmarEventCmd::kCmdGenerateGraph;
}

// A bad line costs only itself: three lines with one unknown key give two accepted parameters and
// one refusal. For a repeated key the last valid line wins.
ParametersMap remoteParameters(const std::string& text, std::vector<std::string>& refusals)
{
    ParametersMap accepted;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty())
            continue;
        std::string key, value, error;
        if (!ParameterCodec::splitAssignment(line, key, value, &error)) {
            refusals.push_back(error);
            continue;
        }
        const ParameterInfo* info = ParameterCodec::find(key);
        if (!info) {
            refusals.push_back("\"" + key + "\" is no parameter of the detector");
            continue;
        }
        // The catalogue's free texts name files and folders of the host.
        if (info->kind == ParameterKind::kText) {
            refusals.push_back("\"" + key + "\" names a path of the node's host: it is never set remotely");
            continue;
        }
        // value is both input and output, so the map receives it as decode() left it.
        if (!ParameterCodec::decode(key, value, &value, &error)) {
            refusals.push_back(error);
            continue;
        }
        accepted[key] = value;
    }
    return accepted;
}

std::string parametersText(const ParametersMap& parameters)
{
    std::string text;
    for (const auto& [key, value] : parameters)
        text += key + "=" + value + "\n";
    return text;
}

bool parseParameters(const std::string& text, ParametersMap& parameters, std::string& error)
{
    // Filled aside, so that the caller's map stays untouched when a later line is bad.
    ParametersMap parsed;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty())
            continue;
        const std::size_t equal = line.find('=');
        // The first "=" splits: "a=b=c" gives the value "b=c" and "a=" an empty one, but "=b" has
        // no key and is refused.
        if (equal == std::string::npos || equal == 0) {
            error = "not a \"key=value\" line: " + line;
            return false;
        }
        parsed[line.substr(0, equal)] = line.substr(equal + 1);
    }
    parameters = parsed;
    return true;
}

} // namespace zelmar::ros
