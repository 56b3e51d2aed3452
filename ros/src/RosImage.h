#pragma once

#include <string>

#include <opencv2/core/mat.hpp>
#include <sensor_msgs/CompressedImage.h>
#include <sensor_msgs/Image.h>
#include <std_msgs/Header.h>

#include "zelmar/ros/ImageHeader.h"

namespace zelmar::ros {

// BGR (or grey) 8-bit copies of image messages; empty with a reason in error
// when the message holds no readable image.
cv::Mat imageFromMessage(const sensor_msgs::Image& message, std::string& error);
cv::Mat imageFromMessage(const sensor_msgs::CompressedImage& message, std::string& error);

// A message's header as the node keeps it, and back.
ImageHeader imageHeader(const std_msgs::Header& header);
std_msgs::Header rosHeader(const ImageHeader& header);

} // namespace zelmar::ros
