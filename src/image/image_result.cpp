/*
 * Turns an image reader's result code into text through the kImageResults table.
 */
#include "image/image_result.h"

std::string imageResultText(int result) { return resultText(kImageResults, result); }
