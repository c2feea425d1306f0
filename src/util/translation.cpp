/*
 * Defines the single process-wide signal that _() fires for each text.
 */
#include "util/translation.h"

CTranslationInterface translationInterface;
