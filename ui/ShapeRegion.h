// A window's shape cut out of a picture: everything but the colour key.
#pragma once

#include <QImage>
#include <QRegion>
#include <QRgb>

// The region of the picture's top-left `width` x `height` pixels (clipped to
// the picture) whose colour is not `key`, built row by row from runs.
QRegion RegionFromPicture(const QImage& picture, int width, int height, QRgb key);
