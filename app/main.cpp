// The atlas executable: everything lives in the application library.
#include "app/ozvAtlasMain.h"

int main(int argc, char** argv) {
    return ozvAtlasMain(argc, argv);
}
