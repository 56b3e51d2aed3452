#include "zelmar/core/Camera.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include <opencv2/imgproc.hpp>

#include <korvo/UEvent.h>
#include <korvo/UEventsManager.h>
#include <korvo/ULogger.h>

#include "zelmar/core/Events.h"

namespace zelmar {

namespace {

// Longest sleep of the capture loop, so that a pause, a new rate or a stop
// is noticed quickly.
constexpr double kMaxIdleWait = 0.01;
// How often a source held back by its receiver looks again.
constexpr double kBackPressureWait = 0.002;

} // namespace

CamPostTreatment::~CamPostTreatment() = default;

Camera::Camera(float imageRate, bool autoRestart, unsigned int imageWidth, unsigned int imageHeight)
    : _imageRate(0.0f), _autoRestart(autoRestart), _imageWidth(imageWidth), _imageHeight(imageHeight)
{
    setImageRate(imageRate);
}

Camera::~Camera()
{
    shutdown();
}

void Camera::shutdown()
{
    UEventsManager::removeHandler(this);
    kill();
}

void Camera::setPostThreatement(CamPostTreatment* treatment)
{
    std::lock_guard<std::mutex> lock(_treatmentMutex);
    _postTreatment.reset(treatment);
}

void Camera::setImageRate(float imageRate)
{
    if (!(imageRate >= 0.0f) || std::isinf(imageRate)) {
        UWARN("Image rate %f refused (images per second, 0 for as fast as possible); keeping %f",
              static_cast<double>(imageRate), static_cast<double>(_imageRate.load()));
        return;
    }
    _imageRate = imageRate;
}

bool Camera::beginInit()
{
    _initError.clear();
    if (_imageWidth > kMaxImageSide || _imageHeight > kMaxImageSide) {
        return failInit("The image size " + std::to_string(_imageWidth) + "x" + std::to_string(_imageHeight) +
                        " is too large: at most " + std::to_string(kMaxImageSide) + " pixels a side");
    }
    return true;
}

bool Camera::failInit(const std::string& reason)
{
    UERROR("%s", reason.c_str());
    _initError = reason;
    return false;
}

cv::Mat Camera::takeImage(int* id)
{
    for (;;) {
        int imageId = 0;
        cv::Mat image = captureImage(imageId);
        if (id)
            *id = imageId;
        if (image.empty() || !_imageWidth || !_imageHeight ||
            (image.cols == static_cast<int>(_imageWidth) && image.rows == static_cast<int>(_imageHeight)))
            return image;
        try {
            cv::Mat resized;
            cv::resize(image, resized, cv::Size(static_cast<int>(_imageWidth), static_cast<int>(_imageHeight)), 0,
                       0, cv::INTER_AREA);
            return resized;
        } catch (const std::exception& e) {
            // An empty image would end the source: go on with the next one.
            UWARN("The image %d cannot be resized to %ux%u: skipped (%s)", imageId, _imageWidth, _imageHeight,
                  e.what());
        }
    }
}

void Camera::handleEvent(UEvent* event)
{
    // Code 1 is a camera's own end-of-images notice, not a command.
    if (event->getClassName() != "CameraEvent" || event->getCode() != CameraEvent::kCodeCommand)
        return;
    const auto* cmd = static_cast<const CameraEvent*>(event);
    switch (cmd->getCommand()) {
    case CameraEvent::kCmdPause:
        _paused = !_paused;
        UINFO("Camera %s", _paused ? "paused" : "resumed");
        break;
    case CameraEvent::kCmdChangeParam:
        setImageRate(cmd->getImageRate());
        setAutoRestart(cmd->getAutoRestart());
        break;
    default:
        break;
    }
}

void Camera::mainLoopBegin()
{
    _ended = false;
    _firstFrame = true;
    _frameTimer.start();
}

void Camera::mainLoop()
{
    if (_paused) {
        waitFor(kMaxIdleWait);
        return;
    }
    const float rate = _imageRate;
    if (rate <= 0.0f && isFinite() && imagesOnTheirWay() >= kMaxImagesOnTheirWay) {
        waitFor(kBackPressureWait);
        return;
    }
    if (rate > 0.0f && !_firstFrame) {
        const double remaining = 1.0 / rate - _frameTimer.ticks();
        if (remaining > 0.0) {
            // Short slices: a pause or a new rate applies without waiting a
            // whole slow period.
            waitFor(std::min(remaining, kMaxIdleWait));
            return;
        }
    }
    _frameTimer.start();
    _firstFrame = false;

    int id = 0;
    cv::Mat image = takeImage(&id);
    if (image.empty() && _autoRestart) {
        UINFO("End of the images: restarting the source");
        if (rewind())
            image = takeImage(&id);
    }
    if (image.empty()) {
        UINFO("No more images");
        _ended = true;
        post(new CameraEvent());
        requestStop();
        return;
    }

    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    try {
        std::lock_guard<std::mutex> lock(_treatmentMutex);
        if (_postTreatment)
            _postTreatment->process(image, keypoints, descriptors);
    } catch (const std::exception& e) {
        UWARN("The keypoints of image %d cannot be extracted: skipped (%s)", id, e.what());
        return;
    }
    auto* event = new ImageEvent(image, id, keypoints, descriptors);
    event->setReceipt(_receipt);
    // The event holds the only references from here on, so the buffers are
    // freed on the bus thread, never raced by this one.
    image.release();
    descriptors.release();
    post(event);
}

} // namespace zelmar
