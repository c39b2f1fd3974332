// The language of the texts the player reads. Chinese is the program's own
// language and its texts are the keys of the message catalogue; an English
// catalogue is used when the user's locale asks for English. Log lines and
// datagrams never go through here: they stay as they are in every language.
#pragma once

#include <string>

namespace platform {

// The language the environment asks for: the first entry of LANGUAGE, else
// LC_ALL, LC_MESSAGES, LANG ("" when none is set, "C" counts as none).
std::string RequestedLanguage();

// Chooses the catalogue once at start: English when RequestedLanguage()
// starts with "en", else none (Chinese). `localeDir` is the folder holding
// en/LC_MESSAGES/auro.mo; empty means the one beside the program
// (../share/locale from its folder). True when English was chosen and its
// catalogue was found.
bool InitLanguage(const std::string& localeDir = "");

// The text for the player: the translation of `chinese` in the chosen
// catalogue, or `chinese` itself.
const char* Tr(const char* chinese);

// Whether English texts are in use.
bool EnglishInUse();

}  // namespace platform
