#include "app/CVarnexConfigurationApp.h"

// The serial channel still open when the window closes (Esc, close box) is
// closed by its own clean-up at process exit.
int main(int argc, char** argv) {
    CVarnexConfigurationApp app(argc, argv);
    return app.run();
}
