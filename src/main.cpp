#include "driver.h"

int main(int argc, char** argv) { return klimp::run(argc, argv); }
