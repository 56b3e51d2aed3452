#include "RosImage.h"

#include <cv_bridge/cv_bridge.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sensor_msgs/image_encodings.h>

namespace zelmar::ros {

namespace {

// Grey images stay grey; everything else becomes BGR.
std::string targetEncoding(const std::string& encoding)
{
    namespace enc = sensor_msgs::image_encodings;
    return encoding == enc::MONO8 || encoding == enc::MONO16 ? enc::MONO8 : enc::BGR8;
}

} // namespace

cv::Mat imageFromMessage(const sensor_msgs::Image& message, std::string& error)
{
    try {
        // toCvCopy trusts the step and size fields: check them first.
        if (message.height == 0 || message.width == 0 ||
            static_cast<std::uint64_t>(message.step) * message.height > message.data.size() ||
            message.step < message.width) {
            error = "image message whose size does not match its data";
            return cv::Mat();
        }
        return cv_bridge::toCvCopy(message, targetEncoding(message.encoding))->image;
    } catch (const std::exception& e) {
        error = e.what();
        return cv::Mat();
    }
}

cv::Mat imageFromMessage(const sensor_msgs::CompressedImage& message, std::string& error)
{
    try {
        cv::Mat image = cv::imdecode(message.data, cv::IMREAD_UNCHANGED);
        if (image.empty())
            error = "compressed image message that does not decode";
        else if (image.depth() != CV_8U)
            image.convertTo(image, CV_8U, 1.0 / 256);
        if (image.channels() == 4)
            cv::cvtColor(image, image, cv::COLOR_BGRA2BGR);
        return image;
    } catch (const cv::Exception& e) {
        error = e.what();
        return cv::Mat();
    }
}

ImageHeader imageHeader(const std_msgs::Header& header)
{
    ImageHeader h;
    h.seq = header.seq;
    h.sec = header.stamp.sec;
    h.nsec = header.stamp.nsec;
    h.frameId = header.frame_id;
    return h;
}

std_msgs::Header rosHeader(const ImageHeader& header)
{
    std_msgs::Header h;
    h.seq = header.seq;
    h.stamp.sec = header.sec;
    h.stamp.nsec = header.nsec;
    h.frame_id = header.frameId;
    return h;
}

} // namespace zelmar::ros
