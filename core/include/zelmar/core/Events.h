#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include <korvo/UEvent.h>

#include "zelmar/core/Parameters.h"
#include "zelmar/core/Statistics.h"

namespace zelmar {

// Posted by the core once per processed image.
class ZelmarEvent : public UEvent {
public:
    explicit ZelmarEvent(const Statistics& stats, int code = 0) : UEvent(code), _stats(stats) {}
    explicit ZelmarEvent(Statistics&& stats, int code = 0) : UEvent(code), _stats(std::move(stats)) {}
    std::string getClassName() const override { return "ZelmarEvent"; }
    const Statistics& getStats() const { return _stats; }

private:
    Statistics _stats;
};

// Posted by the core while it (re)initialises.
class ZelmarEventInit : public UEvent {
public:
    enum Status { kInitializing = 0, kInitialized = 1, kInfo = 2, kError = 3 };

    // How a kError begins when the core cannot use its memory database and
    // goes on in RAM only: a host may run on, where every other error ends it.
    static constexpr const char* kMemoryUnusable = "The memory database cannot be used";

    explicit ZelmarEventInit(int status, const std::string& info = "") : UEvent(status), _status(status), _info(info) {}
    std::string getClassName() const override { return "ZelmarEventInit"; }
    int getStatus() const { return _status; }
    const std::string& getInfo() const { return _info; }

private:
    int _status;
    std::string _info;
};

// A memory command for the core.
class ZelmarEventCmd : public UEvent {
public:
    enum Cmd {
        kCmdResetMemory = 0,
        kCmdDumpMemory = 1,
        kCmdDumpPrediction = 2,
        kCmdGenerateGraph = 3,
        kCmdDeleteMemory = 4
    };

    explicit ZelmarEventCmd(Cmd cmd, const std::string& str = "") : UEvent(0), _cmd(cmd), _str(str) {}
    std::string getClassName() const override { return "ZelmarEventCmd"; }
    Cmd getCmd() const { return static_cast<Cmd>(_cmd); }
    const std::string& getStr() const { return _str; }

private:
    int _cmd;
    std::string _str;
};

// Parameters for the core (a copy owned by the event).
class ParamEvent : public UEvent {
public:
    explicit ParamEvent(const ParametersMap& parameters) : UEvent(0), _parameters(parameters) {}
    std::string getClassName() const override { return "ParamEvent"; }
    const ParametersMap& getParameters() const { return _parameters; }

private:
    ParametersMap _parameters;
};

// A command to the running camera (code 0), or the camera's notice that its
// source has no more images (code 1).
class CameraEvent : public UEvent {
public:
    enum Code { kCodeCommand = 0, kCodeNoMoreImages = 1 };
    enum Cmd { kCmdUndef = 0, kCmdPause = 1, kCmdChangeParam = 2 };

    CameraEvent(Cmd command, float imageRate, bool autoRestart)
        : UEvent(kCodeCommand), _command(command), _imageRate(imageRate), _autoRestart(autoRestart)
    {
    }
    CameraEvent() : UEvent(kCodeNoMoreImages), _command(kCmdUndef), _imageRate(-1.0f), _autoRestart(false) {}
    std::string getClassName() const override { return "CameraEvent"; }
    Cmd getCommand() const { return _command; }
    float getImageRate() const { return _imageRate; }
    bool getAutoRestart() const { return _autoRestart; }

private:
    Cmd _command;
    float _imageRate;
    bool _autoRestart;
};

// A captured image on its way from a camera to the core, with its keypoints
// and descriptors when the camera has a keypoint treatment. The GUI ignores it.
class ImageEvent : public UEvent {
public:
    ImageEvent(const cv::Mat& image, int imageId, const std::vector<cv::KeyPoint>& keypoints = {},
               const cv::Mat& descriptors = cv::Mat())
        : UEvent(0), _image(image), _imageId(imageId), _keypoints(keypoints), _descriptors(descriptors)
    {
    }
    std::string getClassName() const override { return "ImageEvent"; }
    // BGR 8-bit image (or grey), owned by the event.
    const cv::Mat& image() const { return _image; }
    // Position of the image in its source, from 1.
    int imageId() const { return _imageId; }
    const std::vector<cv::KeyPoint>& keypoints() const { return _keypoints; }
    // One row per keypoint; empty without a keypoint treatment.
    const cv::Mat& descriptors() const { return _descriptors; }
    // Shared by the images of one source and kept by their receiver while
    // each waits: the source tells how many are still on their way.
    void setReceipt(std::shared_ptr<const void> receipt) { _receipt = std::move(receipt); }
    const std::shared_ptr<const void>& receipt() const { return _receipt; }

private:
    cv::Mat _image;
    int _imageId;
    std::vector<cv::KeyPoint> _keypoints;
    cv::Mat _descriptors;
    std::shared_ptr<const void> _receipt;
};

} // namespace zelmar
