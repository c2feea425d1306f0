/*
 * Defines the global translationInterface object, which lives for the whole run.
 */
#include "translation.h"

CTranslationInterface translationInterface;
