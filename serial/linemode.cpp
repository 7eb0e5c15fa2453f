// The device control block and termios: see linemode.h.
#include "serial/linemode.h"

#include <iterator>

namespace comm::linemode {
namespace {

struct NamedSpeed {
  uint32_t rate;
  speed_t speed;
};

constexpr NamedSpeed kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

}  // namespace

std::optional<speed_t> SpeedOf(uint32_t rate) {
  for (const NamedSpeed& s : kSpeeds)
    if (s.rate == rate) return s.speed;
  return std::nullopt;
}

uint32_t RateOf(speed_t speed) {
  for (const NamedSpeed& s : kSpeeds)
    if (s.speed == speed) return s.rate;
  return 0;
}

void MakeRaw(termios& t) {
  t.c_iflag &= ~(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL |
                 IUCLC | IXON | IXANY | IXOFF | IMAXBEL | IUTF8);
  t.c_oflag &= ~OPOST;
  // EXTPROC stays: a test harness may use it to be told of changes.
  t.c_lflag &= ~(ISIG | ICANON | XCASE | ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOPRT |
                 ECHOKE | FLUSHO | NOFLSH | TOSTOP | PENDIN | IEXTEN);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
}

void ReadDcb(const termios& t, DCB& dcb) {
  if (const uint32_t rate = RateOf(cfgetospeed(&t)); rate != 0) dcb.BaudRate = rate;
  switch (t.c_cflag & CSIZE) {
    case CS5:
      dcb.ByteSize = 5;
      break;
    case CS6:
      dcb.ByteSize = 6;
      break;
    case CS7:
      dcb.ByteSize = 7;
      break;
    default:
      dcb.ByteSize = 8;
      break;
  }
  if (!(t.c_cflag & PARENB))
    dcb.Parity = NOPARITY;
  else if (t.c_cflag & CMSPAR)
    dcb.Parity = (t.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
  else
    dcb.Parity = (t.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
  // A UART sends 1.5 stop bits for CSTOPB with 5 data bits, and 2 otherwise.
  if (!(t.c_cflag & CSTOPB))
    dcb.StopBits = ONESTOPBIT;
  else
    dcb.StopBits = dcb.ByteSize == 5 ? ONE5STOPBITS : TWOSTOPBITS;

  // termios has one switch for both directions of RTS/CTS flow control.
  if (t.c_cflag & CRTSCTS) {
    if (!dcb.fOutxCtsFlow && dcb.fRtsControl != RTS_CONTROL_HANDSHAKE) {
      dcb.fOutxCtsFlow = true;
      dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    }
  } else {
    dcb.fOutxCtsFlow = false;
    if (dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) dcb.fRtsControl = RTS_CONTROL_ENABLE;
  }
  dcb.fOutX = (t.c_iflag & IXON) != 0;
  dcb.fInX = (t.c_iflag & IXOFF) != 0;
  dcb.XonChar = static_cast<char>(t.c_cc[VSTART]);
  dcb.XoffChar = static_cast<char>(t.c_cc[VSTOP]);
}

bool WriteDcb(const DCB& dcb, termios& t) {
  // A line without a named speed (hung up with B0, or set to another rate by someone else)
  // reads back as rate 0 when nothing else was set here: rate 0 keeps such a line's speed.
  const std::optional<speed_t> speed = SpeedOf(dcb.BaudRate);
  if (!speed && (dcb.BaudRate != 0 || RateOf(cfgetospeed(&t)) != 0)) return false;
  tcflag_t size = 0;
  switch (dcb.ByteSize) {
    case 5:
      size = CS5;
      break;
    case 6:
      size = CS6;
      break;
    case 7:
      size = CS7;
      break;
    case 8:
      size = CS8;
      break;
    default:
      return false;
  }
  if (dcb.Parity > SPACEPARITY || dcb.StopBits > TWOSTOPBITS) return false;
  // A UART sends 1.5 stop bits for CSTOPB with 5 data bits, and 2 otherwise.
  if ((dcb.StopBits == ONE5STOPBITS) != (dcb.ByteSize == 5) && dcb.StopBits != ONESTOPBIT)
    return false;
  if (dcb.fDtrControl > DTR_CONTROL_HANDSHAKE || dcb.fRtsControl > RTS_CONTROL_TOGGLE) return false;
  // The two characters mean nothing while XON/XOFF flow control is off, and lines are often
  // left with both undefined (0): only flow control needs them apart.
  if ((dcb.fOutX || dcb.fInX) && dcb.XonChar == dcb.XoffChar) return false;

  termios n = t;
  n.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  n.c_cflag |= size;
  switch (dcb.Parity) {
    case ODDPARITY:
      n.c_cflag |= PARENB | PARODD;
      break;
    case EVENPARITY:
      n.c_cflag |= PARENB;
      break;
    case MARKPARITY:
      n.c_cflag |= PARENB | CMSPAR | PARODD;
      break;
    case SPACEPARITY:
      n.c_cflag |= PARENB | CMSPAR;
      break;
    default:
      break;
  }
  if (dcb.StopBits != ONESTOPBIT) n.c_cflag |= CSTOPB;
  if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) n.c_cflag |= CRTSCTS;
  n.c_iflag &= ~(IXON | IXOFF);
  if (dcb.fOutX) n.c_iflag |= IXON;
  if (dcb.fInX) n.c_iflag |= IXOFF;
  n.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
  n.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
  if (speed && (cfsetispeed(&n, *speed) != 0 || cfsetospeed(&n, *speed) != 0)) return false;
  t = n;
  return true;
}

}  // namespace comm::linemode
