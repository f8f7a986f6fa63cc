! Prints, for each line of cases.txt, "@@ <case>" and then what gfortran writes or reads for it.
! Output cases print the records themselves; input cases print OK/END/ERR and the values read
! (reals as their IEEE bit patterns, so the comparison is exact).
program fortio_reference
  implicit none
  character(len=400) :: line, fmt, rest
  character(len=20) :: kind
  integer :: ios, p1, p2, n, k, iv(50)
  integer(4) :: i4
  integer(8) :: i8
  real(8) :: x, rv(50)
  logical :: lv
  character(len=200) :: text
  character(len=:), allocatable :: rec

  open(10, file='cases.txt', status='old', action='read')
  do
    read(10, '(A)', iostat=ios) line
    if (ios /= 0) exit
    if (len_trim(line) == 0) cycle
    p1 = index(line, '|')
    p2 = p1 + index(line(p1+1:), '|')
    kind = line(:p1-1)
    fmt = line(p1+1:p2-1)
    rest = line(p2+1:)
    rec = line(p2+1:len_trim(line))
    write(*, '(A)') '@@ ' // trim(line)
    select case (trim(kind))
    case ('I')
      read(rest, *) i4
      write(*, fmt) i4
    case ('J')
      read(rest, *) i8
      write(*, fmt) i8
    case ('R')
      read(rest, *) x
      write(*, fmt) x
    case ('L')
      read(rest, *) lv
      write(*, fmt) lv
    case ('A')
      write(*, fmt) rec
    case ('S')
      write(*, fmt)
    case ('IV')
      read(rest, *) n, (iv(k), k = 1, n)
      write(*, fmt) (iv(k), k = 1, n)
    case ('RV')
      read(rest, *) n, (rv(k), k = 1, n)
      write(*, fmt) (rv(k), k = 1, n)
    case ('LI')
      read(rest, *) i4
      write(*, *) i4
    case ('LJ')
      read(rest, *) i8
      write(*, *) i8
    case ('LR')
      read(rest, *) x
      write(*, *) x
    case ('LL')
      read(rest, *) lv
      write(*, *) lv
    case ('LA')
      write(*, *) rec
    case ('LM')
      select case (trim(rest))
      case ('mixed1')
        write(*, *) 'abc', 'def', 1, 'x', .true., 2.0d0, 'y'
      case ('mixed2')
        write(*, *) 1, 2_8, -3.5d0, .false., 'end'
      case ('mixed3')
        write(*, *) 'Energy=', -76.0107d0, ' au'
      case ('mixed4')
        write(*, *) 1.0d0, 2.0d0, 3, 4
      case ('empty')
        write(*, *)
      end select
    case ('II')
      i4 = -777
      read(rec, fmt, iostat=ios) i4
      call status(ios)
      if (ios == 0) write(*, '(I0)') i4
    case ('IR')
      x = -777.0d0
      read(rec, fmt, iostat=ios) x
      call status(ios)
      if (ios == 0) write(*, '(Z16.16)') x
    case ('IA')
      text = '?'
      read(rec, fmt, iostat=ios) text
      call status(ios)
      if (ios == 0) write(*, '(A)') '[' // trim(text) // ']'
    case ('IL')
      read(rec, fmt, iostat=ios) lv
      call status(ios)
      if (ios == 0) write(*, '(L1)') lv
    case ('LIR')
      read(fmt, *) n
      rv(1:n) = -777.0d0
      read(rec, *, iostat=ios) (rv(k), k = 1, n)
      call status(ios)
      if (ios == 0) write(*, '(Z16.16)') (rv(k), k = 1, n)
    case ('LII')
      read(fmt, *) n
      iv(1:n) = -777
      read(rec, *, iostat=ios) (iv(k), k = 1, n)
      call status(ios)
      if (ios == 0) write(*, '(I0)') (iv(k), k = 1, n)
    end select
  end do
contains
  subroutine status(ios)
    integer, intent(in) :: ios
    if (ios == 0) then
      write(*, '(A)') 'OK'
    else if (ios < 0) then
      write(*, '(A)') 'END'
    else
      write(*, '(A)') 'ERR'
    end if
  end subroutine
end program
