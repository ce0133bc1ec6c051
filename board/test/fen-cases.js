// Set-up positions and what cleaning makes of them: the FEN, cleaned, with
// the notes of what was mended, or the error. The rules test runs them on
// the server's side, the browser test in the page.
export const FEN_CASES = [
  // Castling rights need the king and the rook at home.
  { fen: '4k3/8/8/8/8/8/8/4K2R w KQkq - 0 1', clean: '4k3/8/8/8/8/8/8/4K2R w K - 0 1',
    notes: [/right Q dropped: no rook on a1/, /right k dropped: no rook on h8/, /right q dropped: no rook on a8/] },
  { fen: 'r3k2r/8/8/8/8/8/8/R4K1R w KQkq - 0 1', clean: 'r3k2r/8/8/8/8/8/8/R4K1R w kq - 0 1',
    notes: [/right K dropped: no king on e1/, /right Q dropped: no king on e1/] },
  { fen: 'r3k2r/8/8/8/8/8/8/R3K2R b qkQK - 3 9', clean: 'r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 3 9' },
  // An en-passant square needs the pawn that passed it and one that can take.
  { fen: 'rnbqkbnr/ppp1pppp/8/8/3p4/8/PPPPPPPP/RNBQKBNR b KQkq e3 0 1',
    clean: 'rnbqkbnr/ppp1pppp/8/8/3p4/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1', notes: [/en-passant square e3 dropped/] },
  { fen: 'rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1',
    clean: 'rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1', notes: [/e3 dropped/] },
  { fen: 'rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1',
    clean: 'rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1' },
  { fen: '8/8/8/8/k2pP2R/8/8/4K3 b - e3 0 1', clean: '8/8/8/8/k2pP2R/8/8/4K3 b - - 0 1', notes: [/e3 dropped/] },
  { fen: 'rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR w KQkq e3 0 1',
    clean: 'rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1', notes: [/e3 dropped/] },
  { fen: '4k3/8/8/8/8/8/8/4K3 w - e4 0 1', clean: '4k3/8/8/8/8/8/8/4K3 w - - 0 1', notes: [/e4 dropped/] },
  // Missing fields and a move number of 0 are filled in.
  { fen: 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq', clean: 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1' },
  { fen: '  4k3/8/8/8/8/8/8/4K3  ', clean: '4k3/8/8/8/8/8/8/4K3 w - - 0 1' },
  { fen: '4k3/8/8/8/8/8/8/4K3 b - - 12 0', clean: '4k3/8/8/8/8/8/8/4K3 b - - 12 1' },
  // Men no game can reach, and texts that are no position.
  { fen: '4k3/8/8/8/8/8/8/4K1p1 w - - 0 1', error: /pawn stands on g1/ },
  { fen: 'P3k3/8/8/8/8/8/8/4K3 w - - 0 1', error: /pawn stands on a8/ },
  { fen: '8/8/8/8/8/8/8/8 w - - 0 1', error: /White has no king/ },
  { fen: '4k3/8/8/8/8/8/8/3KK3 w - - 0 1', error: /White has 2 kings/ },
  { fen: '4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1', error: /Black has 9 pawns/ },
  { fen: 'QQQQk3/PPPPPPP1/8/8/8/8/8/4K3 w - - 0 1', error: /more pieces than its missing pawns/ },
  { fen: '4k2R/8/8/8/8/8/8/4K3 w - - 0 1', error: /Black, not to move, is in check/ },
  { fen: 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRR w KQkq - 0 1', error: /rank 1 has 9 squares/ },
  { fen: 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1', error: /7 ranks/ },
  { fen: 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1', error: /'X' is no piece/ },
  { fen: 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1', error: /side to move 'x'/ },
  { fen: 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQxk - 0 1', error: /castling rights 'KQxk'/ },
  { fen: 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e9 0 1', error: /en-passant square 'e9'/ },
  { fen: 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - x 1', error: /half-move clock 'x'/ },
  { fen: 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 extra', error: /7 fields/ },
  { fen: '', error: /empty/ },
];
