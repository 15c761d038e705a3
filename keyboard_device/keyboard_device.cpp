#include "keyboard_device.h"

void KeyboardDevice::initialize(std::uint32_t seed)
{
    currentKey.store(0);
    generator.seed(seed);
}

void KeyboardDevice::handleMessage(std::uint32_t message, std::uint32_t wParam, DeviceSink& sink)
{
    if (message == PLUGIN_WM_KEYDOWN) {
        pressKey(wParam, sink);
    } else if (message == PLUGIN_WM_KEYUP) {
        releaseKey(wParam, sink);
    }
}

void KeyboardDevice::pressKey(std::uint32_t virtualKey, DeviceSink& sink)
{
    if (virtualKey == VIRTUAL_KEY_SHIFT) {
        modifierBits.fetch_or(MODIFIER_SHIFT);
        return;
    }
    if (virtualKey == VIRTUAL_KEY_CONTROL) {
        modifierBits.fetch_or(MODIFIER_CONTROL);
        return;
    }
    // Kept even for a key outside the table, so that KBD_KEY then reads
    // KEY_NONE instead of the key held before. Set before the request, so the
    // interrupt handler finds the new key.
    const auto key = static_cast<std::uint8_t>(virtualKey & 0xFF);
    currentKey.store(key);
    if (keyTable[key] != KEY_NONE) {
        requestIrq(SOURCE_KEY_PRESSED, sink);
    }
}

void KeyboardDevice::releaseKey(std::uint32_t virtualKey, DeviceSink& sink)
{
    if (virtualKey == VIRTUAL_KEY_SHIFT) {
        modifierBits.fetch_and(static_cast<std::uint8_t>(~MODIFIER_SHIFT));
        return;
    }
    if (virtualKey == VIRTUAL_KEY_CONTROL) {
        modifierBits.fetch_and(static_cast<std::uint8_t>(~MODIFIER_CONTROL));
        return;
    }
    // The device holds one key: the release of any key ends it, whichever
    // key went up.
    const std::uint8_t key = currentKey.load();
    if (key != 0 && keyTable[key] != KEY_NONE) {
        requestIrq(SOURCE_KEY_RELEASED, sink);
    }
    currentKey.store(0);
}

void KeyboardDevice::requestIrq(std::uint8_t source, DeviceSink& sink)
{
    sink.writeMemory(IRQ_SOURCE, source);
    sink.sendToHost(CPUM_REQUEST_IRQ);
}

std::uint8_t KeyboardDevice::keyRegister() const
{
    const std::uint8_t key = currentKey.load();
    return key == 0 ? KEY_NONE : keyTable[key];
}

void KeyboardDevice::accessRegister(std::uint32_t address, std::uint8_t* data, std::uint32_t isWrite)
{
    if (isWrite != 0 || data == nullptr) {
        return;
    }
    if (address == KBD_KEY) {
        *data = keyRegister();
    } else if (address == KBD_MODIFIERS) {
        *data = modifierRegister();
    } else if (address == RNG_VALUE) {
        *data = drawRandomValue();
    }
}
