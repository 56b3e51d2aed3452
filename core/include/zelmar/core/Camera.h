#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include <korvo/UEventsHandler.h>
#include <korvo/UThreadNode.h>
#include <korvo/UTimer.h>

#include "zelmar/core/Parameters.h"

namespace cv {
class VideoCapture;
}

namespace zelmar {

// Work applied by a camera to every captured image before it is posted.
class CamPostTreatment {
public:
    virtual ~CamPostTreatment();
    // Fills keypoints and descriptors (one row per keypoint) for the image.
    virtual void process(const cv::Mat& image, std::vector<cv::KeyPoint>& keypoints, cv::Mat& descriptors) = 0;
};

// Extracts keypoints and their descriptors with the detector of
// "Kp/DetectorStrategy", keeping the "Kp/WordsPerImage" strongest (0 keeps
// all) inside the region of interest of "Kp/RoiRatios".
class CamKeypointTreatment : public CamPostTreatment {
public:
    explicit CamKeypointTreatment(const ParametersMap& parameters);
    ~CamKeypointTreatment() override;
    void process(const cv::Mat& image, std::vector<cv::KeyPoint>& keypoints, cv::Mat& descriptors) override;
    // Adopts the parameters present in the map; others keep their value.
    void parseParameters(const ParametersMap& parameters);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

// An image source running its own capture thread. It posts an ImageEvent per
// image at the image rate (0: as fast as possible), obeys CameraEvent
// commands (pause toggle, image rate and auto restart) and posts
// CameraEvent() when a finite source runs out without auto restart.
class Camera : public UThreadNode, public UEventsHandler {
public:
    ~Camera() override;

    // Opens the source; true on success. Called once before start().
    virtual bool init() = 0;
    // Takes ownership of the treatment (null removes it).
    void setPostThreatement(CamPostTreatment* treatment);

    bool isCapturing() const { return isRunning() && !_paused; }
    bool isPaused() const { return !isCapturing(); }
    // The next image, resized to the requested size; empty at the end.
    cv::Mat takeImage();

    float getImageRate() const;
    void setImageRate(float imageRate);
    bool isAutoRestart() const;
    void setAutoRestart(bool autoRestart);
    unsigned int getImageWidth() const { return _imageWidth; }
    unsigned int getImageHeight() const { return _imageHeight; }

protected:
    Camera(float imageRate, bool autoRestart, unsigned int imageWidth, unsigned int imageHeight);

    // The next image of the source in its own size; empty at the end.
    virtual cv::Mat captureImage() = 0;
    // Goes back to the first image for an auto restart; true on success.
    virtual bool rewind() { return init(); }

    void handleEvent(UEvent* event) override;
    void mainLoopBegin() override;
    void mainLoop() override;

private:
    mutable std::mutex _mutex;
    float _imageRate;
    bool _autoRestart;
    std::atomic<bool> _paused{false};
    unsigned int _imageWidth;
    unsigned int _imageHeight;
    std::unique_ptr<CamPostTreatment> _postTreatment;
    UTimer _frameTimer;
    int _imagesPosted = 0;
};

// The image files of a directory, in natural order of their names
// ("1.png" before "10.png").
class CameraImages : public Camera {
public:
    CameraImages(const std::string& path, int startAt = 1, bool refreshDir = false, float imageRate = 0,
                 bool autoRestart = false, unsigned int imageWidth = 0, unsigned int imageHeight = 0);
    ~CameraImages() override;
    bool init() override;
    const std::string& getPath() const { return _path; }
    // Number of images found by the last listing.
    std::size_t imagesCount() const;

protected:
    cv::Mat captureImage() override;

private:
    std::string _path;
    int _startAt;
    bool _refreshDir;
    mutable std::mutex _filesMutex;
    std::vector<std::string> _fileNames;
    std::size_t _next = 0;
    std::string _lastFileName;
};

// A video file or a USB device, through OpenCV's video input.
class CameraVideo : public Camera {
public:
    CameraVideo(const std::string& path, float imageRate = 0, bool autoRestart = false, unsigned int imageWidth = 0,
                unsigned int imageHeight = 0);
    CameraVideo(int usbDevice, float imageRate = 0, bool autoRestart = false, unsigned int imageWidth = 0,
                unsigned int imageHeight = 0);
    ~CameraVideo() override;
    bool init() override;

protected:
    cv::Mat captureImage() override;

private:
    std::string _path;
    int _usbDevice;
    std::unique_ptr<cv::VideoCapture> _capture;
};

// The images stored in a memory database (see DatabaseSchema.h).
class CameraDatabase : public Camera {
public:
    CameraDatabase(const std::string& path, bool ignoreChildren = false, float imageRate = 0,
                   bool autoRestart = false, unsigned int imageWidth = 0, unsigned int imageHeight = 0);
    ~CameraDatabase() override;
    bool init() override;

protected:
    cv::Mat captureImage() override;

private:
    std::string _path;
    bool _ignoreChildren;
    std::vector<int> _ids;
    std::size_t _next = 0;
};

} // namespace zelmar
