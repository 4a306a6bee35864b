// Anchors marlix_core so the library exists before any Qt code is added.
namespace marlix {
const char* coreLibraryName() { return "marlix_core"; }
}
