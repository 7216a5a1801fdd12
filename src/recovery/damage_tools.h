#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vd {

class UserInterface;

// Test commands that damage an archive or its PAR2 file on purpose, so that verification and
// repair can be tried. The file is changed in place: only the damaged run is read and written,
// and its length never changes, so an archive of many gigabytes needs no more memory than a
// small one.

// A run of bytes to damage; nothing is damaged when count is 0 (offset may then be -1).
struct DamageRun {
    int64_t offset = 0;
    uint64_t count = 0;
};

// The archive's run: from a tenth of the length (rounded) minus one, a twenty-fifth of it long.
DamageRun ArchiveDamageRun(uint64_t length);
// The PAR2 file's run: from offset 49, a hundredth of the length long.
DamageRun Par2DamageRun(uint64_t length);

// Draws how much one byte is lowered by, from 0 to 19.
using DamageAmount = std::function<unsigned()>;
// Uniform amounts from a generator seeded once from the clock.
unsigned RandomDamageAmount();

// Lowers every byte of the file's run by a drawn amount (modulo 256) and returns the run's
// length. Throws FileError naming the file when it cannot be opened, read or written.
uint64_t DamageFile(const std::string& fileName, DamageRun (*runFor)(uint64_t length),
                    const DamageAmount& amount);

// The two commands: damage the archive, or its PAR2 file, and report how many bytes were
// visited. File errors pass to the caller; nothing is reported then.
void DamageArchive(UserInterface& ui, const std::string& archive,
                   const DamageAmount& amount = RandomDamageAmount);
void DamagePar2(UserInterface& ui, const std::string& archive,
                const DamageAmount& amount = RandomDamageAmount);

} // namespace vd
