// Look-ups of the document model.
#include "help/document.h"

#include <algorithm>

namespace winhelp {

int Document::TopicByNumber(int32_t number) const {
  for (size_t i = 0; i < topics.size(); ++i)
    if (std::find(topics[i].contextNumbers.begin(), topics[i].contextNumbers.end(), number) !=
        topics[i].contextNumbers.end())
      return static_cast<int>(i);
  return -1;
}

int Document::TopicByHash(uint32_t hash) const {
  for (size_t i = 0; i < topics.size(); ++i)
    if (std::find(topics[i].hashes.begin(), topics[i].hashes.end(), hash) != topics[i].hashes.end())
      return static_cast<int>(i);
  return -1;
}

int CodePage(uint8_t charset) {
  switch (charset) {
    case 128:
      return 932;
    case 129:
      return 949;
    case 134:
      return 936;
    case 136:
      return 950;
    case 161:
      return 1253;
    case 162:
      return 1254;
    case 177:
      return 1255;
    case 178:
      return 1256;
    case 186:
      return 1257;
    case 204:
      return 1251;
    case 222:
      return 874;
    case 238:
      return 1250;
    default:
      return 1252;
  }
}

}  // namespace winhelp
