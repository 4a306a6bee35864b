// Anchors marlix_pure so the library exists before any format code is added.
namespace marlix {
const char* pureLibraryName() { return "marlix_pure"; }
}
