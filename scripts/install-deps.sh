#!/bin/sh
# Installs everything Quillo needs to build, run and test on Debian 12.
# Run as root (or through sudo). Debian packages only.
set -eu

if [ "$(id -u)" -ne 0 ]; then
    exec sudo "$0" "$@"
fi

export DEBIAN_FRONTEND=noninteractive
APT="apt-get -o DPkg::Lock::Timeout=600"

$APT update
$APT install -y --no-install-recommends \
    build-essential cmake ninja-build pkg-config git ca-certificates \
    qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools qt6-pdf-dev qt6-svg-dev \
    qt6-5compat-dev qt6-tools-dev qt6-tools-dev-tools qt6-translations-l10n libgl-dev libvulkan-dev libxkbcommon-dev \
    qml6-module-qtquick qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript \
    qml6-module-qtquick-controls qml6-module-qtquick-layouts \
    qml6-module-qtquick-shapes qml6-module-qtquick-window qml6-module-qtquick-templates \
    qml6-module-qt5compat-graphicaleffects qml6-module-qttest \
    qml6-module-qt-labs-platform qml6-module-qtquick-pdf \
    libqt6sql6-sqlite qt6-qpa-plugins libqt6svg6 \
    libmupdf-dev libmujs-dev libgumbo-dev libopenjp2-7-dev libjbig2dec0-dev \
    libssl-dev openssl libharfbuzz-dev libfreetype-dev libjpeg-dev zlib1g-dev libfontconfig-dev \
    qtkeychain-qt6-dev libsecret-1-0 libqpdf-dev \
    mupdf-tools qpdf poppler-utils poppler-data libnss3-tools sqlite3 xvfb xauth openbox xdotool x11-utils x11-xserver-utils gnome-keyring dbus dbus-x11 \
    python3 python3-pikepdf python3-pypdf python3-fonttools fonts-dejavu-core fonts-noto-cjk fonts-wqy-microhei strace \
    python3-reportlab \
    clang llvm
