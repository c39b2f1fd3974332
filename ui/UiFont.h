// The edition's UI font as a Qt font: the face with CJK fallbacks that a
// Debian desktop has (WenQuanYi Zen Hei from fonts-wqy-zenhei).
#pragma once

#include <QFont>

#include "app/EditionProfile.h"

QFont UiFont(const FontDescription& description);
